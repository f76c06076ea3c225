#include "Veltrane/Support/LocalPathSafety.h"

#include <cstddef>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace veltrane {

bool containsControlCharacters(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size();
    std::size_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        if (scalar < 0) {
            continue;
        }
        const auto category = static_cast<UCharCategory>(u_charType(scalar));
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) {
            return true;
        }
    }
    return false;
}

} // namespace veltrane
