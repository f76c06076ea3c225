#include "Veltrane/AppStore/AppStoreItemRules.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool hasNewerAppleListing(const AppInventoryItem& /*item*/) {
    return false;
}

namespace {

// Wrapper metadata files are small; anything larger is not one.
constexpr std::size_t maximumWrapperMetadataBytes = 1024 * 1024;
constexpr std::size_t minimumProductIDDigits = 5;
constexpr std::size_t maximumProductIDDigits = 20;

std::optional<std::string> productIDText(std::string_view raw) {
    const auto trimmed = text::trimmed(raw);
    const bool allDigits =
        std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits || trimmed.size() < minimumProductIDDigits ||
        trimmed.size() > maximumProductIDDigits) {
        return std::nullopt;
    }
    return trimmed;
}

} // namespace

std::optional<std::string> wrappedAppStoreItemID(const std::filesystem::path& bundle,
                                                 std::string_view bundleIdentifier) {
    for (const auto* candidate :
         {"Wrapper/iTunesMetadata.plist", "Contents/Wrapper/iTunesMetadata.plist"}) {
        PropertyListValue metadata;
        try {
            metadata = readPropertyListFile(bundle / candidate, maximumWrapperMetadataBytes);
        } catch (const Error&) {
            continue;
        }
        const auto* dictionary = metadata.asDictionary();
        if (dictionary == nullptr) {
            continue;
        }
        const auto* declared = metadata.find("softwareVersionBundleId");
        if (declared == nullptr || declared->asText() == nullptr ||
            text::lowercased(*declared->asText()) != text::lowercased(bundleIdentifier)) {
            continue;
        }
        const auto* itemID = metadata.find("itemId");
        if (itemID == nullptr) {
            continue;
        }
        std::optional<std::string> result;
        if (const auto integer = itemID->asInteger()) {
            result = productIDText(std::to_string(*integer));
        } else if (const auto real = itemID->asReal(); real && std::isfinite(*real) &&
                                                       *real == std::floor(*real) &&
                                                       std::fabs(*real) < 1e20) {
            result = productIDText(fmt::format("{:.0f}", *real));
        } else if (const auto* textValue = itemID->asText()) {
            result = productIDText(*textValue);
        }
        if (result) {
            return result;
        }
    }
    return std::nullopt;
}

bool isNativeMacApp(const AppInventoryItem& item) {
    using Source = AppInventoryItem::Source;
    if (item.source == Source::testFlight) {
        return true;
    }
    if (item.source != Source::appStore &&
        item.updateChannel != AppInventoryItem::UpdateChannel::appStore) {
        return true;
    }
    return !wrappedAppStoreItemID(item.path, item.bundleIdentifier).has_value();
}

AppInventoryItem::UpdateStatus appStorePresentedStatus(const AppInventoryItem& item) {
    using Status = AppInventoryItem::UpdateStatus;
    if (!item.isAppStoreDistributed()) {
        return item.updateStatus;
    }
    const bool catalogIsOnlyEvidence =
        item.gaRelease &&
        item.gaRelease->evidenceSource == AppReleaseEvidenceSource::appStoreCatalog;
    if (!catalogIsOnlyEvidence || item.updateStatus == Status::sourceConflict ||
        hasNewerAppleListing(item)) {
        return item.updateStatus == Status::appStoreManaged ? Status::current : item.updateStatus;
    }
    return Status::current;
}

} // namespace veltrane
