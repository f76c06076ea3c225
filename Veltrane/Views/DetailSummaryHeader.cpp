#include "Veltrane/Views/DetailSummaryHeader.h"

#include "Veltrane/Model/AppInventoryItemPresentation.h"
#include "Veltrane/Plugins/PackageSourceText.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

namespace veltrane {

DetailSummarySourceLine detailSummarySourceLine(const AppInventoryItem& item) {
    // Rows without a named channel (and the Command Line Tools, whose channel says nothing about
    // the package) describe their source themselves.
    if (isXcodeCommandLineToolsItem(item) ||
        item.updateChannel == AppInventoryItem::UpdateChannel::unknown) {
        return {packageSourceName(item), sourceExplanation(item)};
    }
    return {updateChannelSourceTitle(item.updateChannel), localizedHelp(item.updateChannel)};
}

DetailSummaryStatusPill
detailSummaryStatusPill(const AppInventoryItem& item,
                        const std::optional<AppUpdateSnoozeRecord>& snoozeRecord,
                        const InventoryRuleEnvironment& environment) {
    DetailSummaryStatusPill pill;
    if (snoozeRecord) {
        pill.kind = DetailSummaryStatusPill::Kind::snoozed;
        return pill;
    }
    if (item.appStoreCatalogOffersNewerRelease()) {
        pill.kind = DetailSummaryStatusPill::Kind::waitingOnPublisher;
        pill.title = localized("Newer Apple Version");
        pill.message = localized("Apple lists a newer version, but the signed-in App Store has not "
                                 "confirmed an update. Veltrane can recheck or open this app's "
                                 "Store page.");
        return pill;
    }
    pill.kind = DetailSummaryStatusPill::Kind::status;
    pill.status = item.displayedUpdateStatus();
    pill.isRunning = item.isRunning;
    pill.showsRunningState = false;
    pill.statusText = item.updateStatusDescription(environment);
    pill.statusHelp = item.updateCheckError;
    return pill;
}

DetailSummaryHeaderContent
ApplicationDetailSummaryHeader::content(const InventoryRuleEnvironment& environment) const {
    return {application.name, detailSummarySourceLine(application),
            detailSummaryStatusPill(application, snoozeRecord, environment)};
}

} // namespace veltrane
