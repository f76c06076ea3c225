#include "Veltrane/Vendors/AdGuard/AdGuardRules.h"

#include <algorithm>
#include <string>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool isDigitRun(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// Orders two digit runs by value without a width limit.
bool isHigherNumber(std::string_view a, std::string_view b) {
    a = withoutLeadingZeros(a);
    b = withoutLeadingZeros(b);
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

} // namespace

std::optional<AppInventoryItem::UpdateStatus>
adGuardCaskBuildDecision(std::string_view bundleIdentifier,
                         const std::optional<std::string>& caskToken,
                         std::string_view installedVersion, std::string_view installedBuild,
                         const std::optional<std::string>& offeredVersion) {
    if (!text::equalsIgnoringCase(bundleIdentifier, adGuardBundleIdentifier) || !caskToken ||
        text::lowercased(text::trimmed(*caskToken)) != adGuardCaskToken || !offeredVersion ||
        installedVersion.empty() || !isDigitRun(installedBuild)) {
        return std::nullopt;
    }
    const std::string_view offer = *offeredVersion;
    if (offer.size() <= installedVersion.size() + 1 || !offer.starts_with(installedVersion) ||
        offer[installedVersion.size()] != '.') {
        return std::nullopt;
    }
    const std::string_view offeredBuild = offer.substr(installedVersion.size() + 1);
    if (!isDigitRun(offeredBuild)) {
        return std::nullopt;
    }
    return isHigherNumber(offeredBuild, installedBuild)
               ? AppInventoryItem::UpdateStatus::updateAvailable
               : AppInventoryItem::UpdateStatus::current;
}

} // namespace veltrane
