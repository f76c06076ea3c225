#include "Veltrane/Scanning/MacOSUpdateProviders.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "Veltrane/Scanning/LateEvidenceReconciliation.h"
#include "Veltrane/Scanning/ScanProviderTasksSupport.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

namespace veltrane {

namespace {

using namespace scan_provider_tasks;

struct CheckOutcome {
    std::string_view text;
    std::size_t offers = 0;
    std::int64_t incompleteRecords = 0;
    VeltraneDebugLogLevel level = VeltraneDebugLogLevel::info;
};

CheckOutcome outcomeOf(const MacOSSoftwareUpdateCheckResult& result) {
    using Kind = MacOSSoftwareUpdateCheckResult::Kind;
    switch (result.kind) {
    case Kind::updates:
        return {"update_available", result.offers.size(), 0, VeltraneDebugLogLevel::info};
    case Kind::partialUpdates:
        return {"partial", result.offers.size(), result.unparsedCount,
                VeltraneDebugLogLevel::warning};
    case Kind::unavailable:
        return {"unavailable", 0, 0, VeltraneDebugLogLevel::warning};
    case Kind::noUpdate:
        return {"current", 0, 0, VeltraneDebugLogLevel::info};
    }
    return {"unavailable", 0, 0, VeltraneDebugLogLevel::warning};
}

} // namespace

MacOSSoftwareUpdateCheckResult checkMacOSSoftwareUpdates(const ApplicationScanner& scanner,
                                                         std::stop_token stop) {
    if (!scanner.macOSSoftwareUpdateChecker) {
        return MacOSSoftwareUpdateCheckResult::unavailable();
    }
    const Clock& clock = clockOf(scanner);
    const Date start = clock.now();
    MacOSSoftwareUpdateCheckResult result;
    try {
        result = scanner.macOSSoftwareUpdateChecker->check(std::move(stop));
    } catch (...) {
        // The checker reports its failures as results; one that throws anyway counts as a check
        // that could not be made rather than ending the scan.
        result = MacOSSoftwareUpdateCheckResult::unavailable();
    }
    const CheckOutcome outcome = outcomeOf(result);
    scanner.record(outcome.level, scanProviderLogCategory,
                   fmt::format("Provider completed; provider=macOS Software Update; outcome={}; "
                               "offers={}; incompleteRecords={}; durationSeconds={}.",
                               outcome.text, outcome.offers, outcome.incompleteRecords,
                               durationSince(clock, start)));
    return result;
}

std::shared_ptr<const SOFAMacOSSecurityFeed>
fetchSOFAMacOSSecurityFeed(const ApplicationScanner& scanner, std::stop_token stop) {
    if (!scanner.sofaMacOSSecurityProvider) {
        return nullptr;
    }
    const Clock& clock = clockOf(scanner);
    const Date start = clock.now();
    try {
        auto feed = scanner.sofaMacOSSecurityProvider->fetchFeed(std::move(stop));
        scanner.record(VeltraneDebugLogLevel::info, scanProviderLogCategory,
                       fmt::format("Provider completed; provider=SOFA macOS Security; "
                                   "durationSeconds={}.",
                                   durationSince(clock, start)));
        return feed;
    } catch (...) {
        scanner.record(VeltraneDebugLogLevel::error, scanProviderLogCategory,
                       fmt::format("Provider failed; provider=SOFA macOS Security; "
                                   "durationSeconds={}; error={}.",
                                   durationSince(clock, start),
                                   localizedDescription(std::current_exception())));
        return nullptr;
    }
}

std::vector<AppInventoryItem>
mergeMacOSSoftwareUpdateItems(const ApplicationScanner& scanner,
                              const std::vector<AppInventoryItem>& existingItems,
                              const std::vector<MacOSSoftwareUpdate>& offers,
                              const std::shared_ptr<const SOFAMacOSSecurityFeed>& feed) {
    if (!scanner.macOSSoftwareUpdateItemBuilder) {
        return existingItems;
    }
    const Clock& clock = clockOf(scanner);
    std::vector<AppInventoryItem> built;
    std::set<std::string> builtIDs;
    for (const auto& offer : offers) {
        const MacOSSystemVersion systemVersion = scanner.macOSSystemVersionProvider
                                                     ? scanner.macOSSystemVersionProvider()
                                                     : MacOSSystemVersion{};
        std::shared_ptr<const SOFAMacOSSecurityStatus> status;
        if (feed && isMacOSSoftwareUpdateOffer(offer)) {
            status = feed->status(offer);
        }
        AppInventoryItem item =
            scanner.macOSSoftwareUpdateItemBuilder(offer, systemVersion, status, clock.now());
        if (builtIDs.insert(item.id).second) {
            built.push_back(std::move(item));
        }
    }
    std::vector<AppInventoryItem> merged;
    merged.reserve(existingItems.size() + built.size());
    for (const auto& item : existingItems) {
        if (!isAppleSystemApplication(item)) {
            merged.push_back(item);
        }
    }
    std::move(built.begin(), built.end(), std::back_inserter(merged));
    return merged;
}

MacOSSystemUpdateScanResult recheckMacOSItem(const ApplicationScanner& scanner,
                                             std::string_view itemID, std::stop_token stop) {
    using Kind = MacOSSoftwareUpdateCheckResult::Kind;
    const MacOSSoftwareUpdateCheckResult result = checkMacOSSoftwareUpdates(scanner, stop);
    if (result.kind == Kind::unavailable) {
        return {MacOSSystemUpdateScanResult::Kind::unavailable, std::nullopt};
    }
    if (result.kind == Kind::noUpdate) {
        return {MacOSSystemUpdateScanResult::Kind::noUpdate, std::nullopt};
    }
    std::shared_ptr<const SOFAMacOSSecurityFeed> feed;
    if (std::any_of(result.offers.begin(), result.offers.end(), isMacOSSoftwareUpdateOffer)) {
        feed = fetchSOFAMacOSSecurityFeed(scanner, stop);
    }
    // Built from no existing items, so only the offers' own items come back.
    const std::vector<AppInventoryItem> items =
        scanner.macOSSoftwareUpdateItemBuilder
            ? mergeMacOSSoftwareUpdateItems(scanner, {}, result.offers, feed)
            : std::vector<AppInventoryItem>{};
    for (const auto& item : items) {
        if (item.id == itemID) {
            return {MacOSSystemUpdateScanResult::Kind::update, item};
        }
    }
    // A partial list never makes a row look current.
    return {result.kind == Kind::partialUpdates ? MacOSSystemUpdateScanResult::Kind::unavailable
                                                : MacOSSystemUpdateScanResult::Kind::noUpdate,
            std::nullopt};
}

} // namespace veltrane
