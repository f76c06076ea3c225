#include "Veltrane/Updates/SystemSoftwareRules.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace veltrane {

namespace {

constexpr std::size_t commandLineToolsBuildStampLength = 10;

std::vector<std::string_view> periodSeparatedComponents(std::string_view text) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t period = text.find('.', start);
        if (period == std::string_view::npos) {
            components.push_back(text.substr(start));
            return components;
        }
        components.push_back(text.substr(start, period - start));
        start = period + 1;
    }
}

bool isASCIIDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool appleSystemItemHasUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

bool isAppleSystemApplication(const AppInventoryItem& /*item*/) {
    return false;
}

bool isXcodeCommandLineToolsItem(const AppInventoryItem& /*item*/) {
    return false;
}

std::string commandLineToolsDisplayVersion(std::string_view version) {
    const std::vector<std::string_view> components = periodSeparatedComponents(version);
    if (components.size() < 5 || components.size() > 6 ||
        !std::all_of(components.begin(), components.end(), isASCIIDigits) ||
        components.back().size() != commandLineToolsBuildStampLength) {
        return std::string(version);
    }
    std::string display(components[0]);
    display += '.';
    display += components[1];
    if (components[2] != "0") {
        display += '.';
        display += components[2];
    }
    return display;
}

} // namespace veltrane
