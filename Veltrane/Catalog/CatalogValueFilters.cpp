#include "Veltrane/Catalog/CatalogValueFilters.h"

#include <string_view>

namespace veltrane {

namespace {

bool isArchitectureBuildKey(std::string_view key) {
    return key == "arm64" || key == "x86_64" || key == "universal";
}

// One or more runs of ASCII digits separated by single dots, nothing else.
bool isDottedDigitBuild(std::string_view value) {
    bool previousWasDigit = false;
    for (const char c : value) {
        if (c >= '0' && c <= '9') {
            previousWasDigit = true;
        } else if (c == '.' && previousWasDigit) {
            previousWasDigit = false;
        } else {
            return false;
        }
    }
    return previousWasDigit;
}

} // namespace

std::map<std::string, std::string>
filterArchitectureBuilds(const std::map<std::string, std::string>& builds) {
    std::map<std::string, std::string> kept;
    for (const auto& [key, value] : builds) {
        if (isArchitectureBuildKey(key) && isDottedDigitBuild(value)) {
            kept.emplace(key, value);
        }
    }
    return kept;
}

std::set<std::string> removingUnknownNames(const std::set<std::string>& names) {
    std::set<std::string> kept;
    for (const std::string& name : names) {
        if (!name.empty() && name != "Unknown") {
            kept.insert(name);
        }
    }
    return kept;
}

} // namespace veltrane
