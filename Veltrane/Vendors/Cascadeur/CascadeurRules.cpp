#include "Veltrane/Vendors/Cascadeur/CascadeurRules.h"

#include "Veltrane/Support/Regex.h"

namespace veltrane {

bool isCascadeurPublisherDownloadItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isCascadeurYearVersion(std::string_view version) {
    // Longer texts are refused before the expression runs: the check runs for every entry of
    // every scan.
    constexpr std::size_t longestYearVersion = 32;
    if (version.size() > longestYearVersion) {
        return false;
    }
    static const Regex yearVersion(R"(\A20[0-9]{2}\.[0-9]{1,3}(?:\.[0-9]{1,3})?\z)");
    try {
        return yearVersion.matches(version);
    } catch (const RegexError&) {
        return false;
    }
}

} // namespace veltrane
