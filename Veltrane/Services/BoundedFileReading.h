#pragma once

#include <cstdint>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Reads a whole file of at most `maximumBytes` bytes into memory, in a buffer sized from the file
// (never more than the limit plus one byte). A file whose size is past the limit is refused
// without being read.
//
// Throws std::system_error (generic category, the call's errno) when the file cannot be opened or
// read (a missing file), NotRegularFileError (a std::system_error: EISDIR for a folder) for
// anything but a regular file, refused without waiting on a named pipe or a device, and
// FirefoxUpdateError (unknownDistribution) when the file is empty or holds more than
// `maximumBytes` bytes. A negative limit refuses every file the same way.
[[nodiscard]] Data readBoundedFileData(const URL& fileURL, std::int64_t maximumBytes);

} // namespace veltrane
