#pragma once

#include <cstdint>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The platform's file-system error for a read that failed for no more precise reason, with its
// code number.
class CocoaError : public Error {
public:
    enum class Code : int { fileReadUnknown = 256 };

    explicit CocoaError(Code code);

    [[nodiscard]] Code code() const { return code_; }

private:
    Code code_;
};

// The limit of the catalog document and of metadata read from file URLs.
inline constexpr std::int64_t catalogFileMaximumBytes = 16'777'216;

// Reads a local catalog file whole, never more than `maximumBytes` + 1 bytes, refusing an
// oversized file from its size before opening it. Throws std::system_error when the path cannot
// be examined or read (a missing file), CocoaError (fileReadUnknown) for anything but a regular
// file (a folder, a socket, a broken link; a named pipe is refused without waiting on it), and
// URLError (dataLengthExceedsMaximum) for a file larger than the limit, also one that grew past
// it after its size was read. An empty file gives no bytes.
[[nodiscard]] Data readCatalogFile(const URL& fileURL, std::int64_t maximumBytes);

} // namespace veltrane
