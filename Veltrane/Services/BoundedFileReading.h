#pragma once

#include <cstdint>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Reads a whole file of at most `maximumBytes` bytes into memory, never reading more than one byte
// past the limit.
//
// Throws std::system_error (generic category, the call's errno) when the file cannot be opened or
// read (a missing file, a folder), and FirefoxUpdateError (unknownDistribution) when the file is
// empty or holds more than `maximumBytes` bytes. A negative limit refuses every file the same way.
[[nodiscard]] Data readBoundedFileData(const URL& fileURL, std::int64_t maximumBytes);

} // namespace veltrane
