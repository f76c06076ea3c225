#pragma once

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Whether a download is a compressed tar archive by its name: its path, lower-cased, ends with
// ".tar.gz", ".tgz", ".tar.xz", ".txz", ".tar.bz2", ".tbz" or ".tbz2". Plain tar and 7-Zip
// archives are not compressed tar archives by this test.
[[nodiscard]] bool isCompressedTarArchive(const URL& url);

} // namespace veltrane
