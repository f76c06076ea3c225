#include "Veltrane/Packages/TextDigest.h"

#include "Veltrane/Support/Digests.h"

namespace veltrane {

std::string sha256HexOfText(std::string_view text) {
    return sha256HexDigest(sha256(text));
}

} // namespace veltrane
