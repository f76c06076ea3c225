#include "Veltrane/Views/DetailSummaryHeader.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItemPresentation.h"
#include "Veltrane/Plugins/PackageSourceText.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Channel = Item::UpdateChannel;
using Pill = DetailSummaryStatusPill;
using testing::makeTestItem;

// An App Store row at 1.0 whose public catalog listing names 2.0, which the signed-in App Store
// has not offered.
Item appStoreRowWithNewerCatalogListing() {
    return makeTestItem([](Item& i) {
        i.source = Item::Source::appStore;
        i.updateChannel = Channel::appStore;
        AppReleaseMetadata listing;
        listing.evidenceSource = AppReleaseEvidenceSource::appStoreCatalog;
        listing.version = "2.0";
        i.gaRelease = listing;
    });
}

AppUpdateSnoozeRecord snoozeOf(const Item& item) {
    AppUpdateSnoozeRecord record;
    record.applicationID = item.id;
    record.bundleIdentifier = item.bundleIdentifier;
    record.updateSignature = "2.0|||Update Available";
    return record;
}

TEST(DetailSummaryHeaderTest, SnoozeWinsOverNewerAppleListing) {
    const Item item = appStoreRowWithNewerCatalogListing();
    ASSERT_TRUE(item.appStoreCatalogOffersNewerRelease());
    const InventoryRuleEnvironment environment;

    const ApplicationDetailSummaryHeader snoozed{item, nullptr, snoozeOf(item)};
    EXPECT_EQ(snoozed.content(environment).statusPill.kind, Pill::Kind::snoozed);

    const ApplicationDetailSummaryHeader waiting{item, nullptr, std::nullopt};
    const Pill pill = waiting.content(environment).statusPill;
    EXPECT_EQ(pill.kind, Pill::Kind::waitingOnPublisher);
    EXPECT_EQ(pill.title, "Newer Apple Version");
    EXPECT_EQ(pill.message,
              "Apple lists a newer version, but the signed-in App Store has not confirmed an "
              "update. Veltrane can recheck or open this app's Store page.");
}

TEST(DetailSummaryHeaderTest, StatusPillOfARunningItemWithAFailedCheck) {
    const Item item = makeTestItem([](Item& i) {
        i.isRunning = true;
        i.updateCheckError = "The feed could not be read.";
    });
    const ApplicationDetailSummaryHeader header{item, nullptr, std::nullopt};
    const DetailSummaryHeaderContent content = header.content(InventoryRuleEnvironment{});

    EXPECT_EQ(content.name, "Example");
    Pill expected;
    expected.kind = Pill::Kind::status;
    expected.status = Item::UpdateStatus::unknown; // a current row whose check failed
    expected.isRunning = true;
    expected.showsRunningState = false;
    expected.statusText = "Could not verify";
    expected.statusHelp = "The feed could not be read.";
    EXPECT_EQ(content.statusPill, expected);

    const Item installed =
        makeTestItem([](Item& i) { i.updateStatus = Item::UpdateStatus::installed; });
    const Pill plain = ApplicationDetailSummaryHeader{installed, nullptr, std::nullopt}
                           .content(InventoryRuleEnvironment{})
                           .statusPill;
    EXPECT_EQ(plain.status, Item::UpdateStatus::current);
    EXPECT_EQ(plain.statusText, "Current");
    EXPECT_EQ(plain.statusHelp, std::nullopt);
}

TEST(DetailSummaryHeaderTest, SourceLineNamesTheChannelOrThePackageSource) {
    const Item sparkle = makeTestItem([](Item& i) { i.updateChannel = Channel::sparkle; });
    EXPECT_EQ(detailSummarySourceLine(sparkle), (DetailSummarySourceLine{"Sparkle", "Sparkle"}));

    const Item formula = makeTestItem([](Item& i) { i.updateChannel = Channel::homebrewFormula; });
    EXPECT_EQ(detailSummarySourceLine(formula), (DetailSummarySourceLine{"Homebrew", "Homebrew"}));

    const Item direct = makeTestItem();
    EXPECT_EQ(detailSummarySourceLine(direct),
              (DetailSummarySourceLine{"Direct", localizedHelp(Channel::direct)}));

    // Rows without a named channel and the Command Line Tools row describe their own source.
    const Item unknownChannel = makeTestItem([](Item& i) {
        i.source = Item::Source::homebrew;
        i.updateChannel = Channel::unknown;
    });
    EXPECT_EQ(detailSummarySourceLine(unknownChannel),
              (DetailSummarySourceLine{packageSourceName(unknownChannel),
                                       sourceExplanation(unknownChannel)}));

    const Item commandLineTools = makeTestItem([](Item& i) {
        i.name = "Command Line Tools";
        // The row is recognised by its identity whatever its source says.
        i.source = Item::Source::direct;
        i.updateChannel = Channel::system;
        CatalogNestedItemIdentity identity;
        identity.adapter = CatalogInventoryAdapter::xcode;
        identity.kind = "component";
        identity.packageID = std::string(commandLineToolsPackageIdentifier);
        identity.installedPath = std::string(commandLineToolsInstalledPath);
        CatalogUpdatePolicy policy;
        policy.nestedItem = identity;
        i.catalogUpdatePolicy = policy;
    });
    ASSERT_TRUE(isXcodeCommandLineToolsItem(commandLineTools));
    EXPECT_EQ(detailSummarySourceLine(commandLineTools),
              (DetailSummarySourceLine{packageSourceName(commandLineTools),
                                       sourceExplanation(commandLineTools)}));
}

} // namespace
} // namespace veltrane
