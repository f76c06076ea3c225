#include "Veltrane/Updates/DiskImageAttachError.h"

#include <initializer_list>
#include <string>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool containsAny(const std::string& lowercasedText,
                 std::initializer_list<std::string_view> needles) {
    for (const auto needle : needles) {
        if (lowercasedText.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

bool classifyDiskImageAttachError(std::int32_t exitStatus, std::string_view output) {
    if (exitStatus == 0) {
        return false;
    }
    const std::string lowered = text::lowercased(output);
    return containsAny(lowered, {"attach canceled", "operation canceled"}) &&
           containsAny(lowered, {"license agreement", "eula"});
}

} // namespace veltrane
