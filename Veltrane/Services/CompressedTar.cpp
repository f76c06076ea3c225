#include "Veltrane/Services/CompressedTar.h"

#include <array>
#include <string>
#include <string_view>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::array<std::string_view, 7> compressedTarSuffixes = {
    ".tar.gz", ".tgz", ".tar.xz", ".txz", ".tar.bz2", ".tbz", ".tbz2",
};

} // namespace

bool isCompressedTarArchive(const URL& url) {
    const std::string path = text::lowercased(url.path());
    for (std::string_view suffix : compressedTarSuffixes) {
        if (path.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

} // namespace veltrane
