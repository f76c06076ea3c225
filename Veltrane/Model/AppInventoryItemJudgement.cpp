// The ignore and snooze records read from an inventory item: what matching, categorising and
// recording an ignore or a snooze take of the item.

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/IgnoredApplicationRecord.h"
#include "Veltrane/Model/InventoryUpdateCategory.h"
#include "Veltrane/Model/UpdateSnoozeRecord.h"

namespace veltrane {

InstallationMatchSubject installationMatchSubject(const AppInventoryItem& item) {
    InstallationMatchSubject subject;
    subject.applicationID = item.id;
    subject.bundleIdentifier = item.bundleIdentifier;
    subject.isCatalogNestedItem = item.isCatalogNestedItem();
    if (item.catalogUpdatePolicy) {
        subject.nestedItem = item.catalogUpdatePolicy->nestedItem;
    }
    return subject;
}

IgnoreCategoryFacts ignoreCategoryFacts(const AppInventoryItem& item) {
    IgnoreCategoryFacts facts;
    facts.id = item.id;
    facts.path = item.path;
    facts.inPluginsUpdateCategory = includes(InventoryUpdateCategory::plugins, item);
    facts.inComponentsUpdateCategory = includes(InventoryUpdateCategory::components, item);
    facts.inMacOSUpdateCategory = includes(InventoryUpdateCategory::macOS, item);
    facts.inFormulaeUpdateCategory = includes(InventoryUpdateCategory::formulae, item);
    facts.inPackagesUpdateCategory = includes(InventoryUpdateCategory::packages, item);
    return facts;
}

AppIgnoreCategory ignoreCategoryFor(const AppInventoryItem& item) {
    return ignoreCategoryFor(ignoreCategoryFacts(item));
}

AppIgnoreItemFacts ignoreItemFacts(const AppInventoryItem& item) {
    AppIgnoreItemFacts facts;
    facts.identity = installationMatchSubject(item);
    facts.name = item.name;
    facts.comparableInstalledVersion = item.comparableInstalledVersion();
    facts.category = ignoreCategoryFor(item);
    return facts;
}

CategorizedInventoryIdentity categorizedInventoryIdentity(const AppInventoryItem& item) {
    return CategorizedInventoryIdentity{item.id, item.bundleIdentifier, ignoreCategoryFor(item)};
}

void AppIgnoreStore::ignore(const AppInventoryItem& item, AppIgnoreDuration duration) const {
    ignore(ignoreItemFacts(item), duration);
}

void AppIgnoreStore::resumeItem(const AppInventoryItem& item) const {
    resumeItem(installationMatchSubject(item));
}

UpdateOfferFacts updateOfferFacts(const AppInventoryItem& item) {
    UpdateOfferFacts offer;
    offer.latestVersion = item.latestVersion;
    offer.latestBuild = item.latestBuild;
    offer.updateDownloadURL = item.updateDownloadURL;
    offer.updateStatusLabel = std::string(toRawValue(item.updateStatus));
    return offer;
}

std::string AppUpdateSnoozeRecord::makeUpdateSignature(const AppInventoryItem& item) {
    return makeUpdateSignature(updateOfferFacts(item));
}

bool AppUpdateSnoozeRecord::appliesToOffer(const AppUpdateSnoozeRecord& record,
                                           const AppInventoryItem& item) {
    return appliesToOffer(record, updateOfferFacts(item));
}

AppUpdateSnoozeItemFacts snoozeItemFacts(const AppInventoryItem& item) {
    AppUpdateSnoozeItemFacts facts;
    facts.identity = installationMatchSubject(item);
    facts.name = item.name;
    facts.comparableInstalledVersion = item.comparableInstalledVersion();
    facts.offer = updateOfferFacts(item);
    return facts;
}

std::optional<AppUpdateSnoozeRecord> activeSnooze(std::span<const AppUpdateSnoozeRecord> records,
                                                  Date at, const AppInventoryItem& item,
                                                  const InventoryRuleEnvironment& environment) {
    return activeSnooze(records, at, item.hasAvailableUpdate(environment),
                        installationMatchSubject(item), updateOfferFacts(item));
}

void AppUpdateSnoozeStore::recordSnooze(const AppInventoryItem& item,
                                        AppUpdateSnoozeDuration duration) const {
    recordSnooze(snoozeItemFacts(item), duration);
}

void AppUpdateSnoozeStore::resumeItem(const AppInventoryItem& item) const {
    resumeItem(installationMatchSubject(item));
}

} // namespace veltrane
