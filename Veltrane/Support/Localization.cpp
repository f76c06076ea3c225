#include "Veltrane/Support/Localization.h"

namespace veltrane {

std::string localized(std::string_view englishText) {
    return std::string(englishText);
}

std::string localized(std::string_view, std::string_view defaultValue) {
    return std::string(defaultValue);
}

std::string localizedFormat(std::string_view pattern,
                            std::initializer_list<std::string_view> arguments) {
    std::string result;
    result.reserve(pattern.size());
    auto next = arguments.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '@' &&
            next != arguments.end()) {
            result.append(*next++);
            ++i;
        } else {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

} // namespace veltrane
