#include <stdexcept>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/MacOSUpdateProviders.h"
#include "Veltrane/Updates/MacOSSoftwareUpdateChecker.h"

#include "tests/Scanning/ProviderTaskTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {

// The status the fake feed hands out; its content does not matter to the scanner.
struct SOFAMacOSSecurityStatus {
    std::string label;
};

namespace {

using testing::makeTestItem;
using testing::ProviderTaskHarness;
using testing::RecordedLine;

class FakeChecker final : public MacOSSoftwareUpdateChecker {
public:
    MacOSSoftwareUpdateCheckResult check(std::stop_token) const override {
        ++calls;
        return result;
    }
    MacOSSoftwareUpdateCheckResult result = MacOSSoftwareUpdateCheckResult::noUpdate();
    mutable int calls = 0;
};

class FakeFeed final : public SOFAMacOSSecurityFeed {
public:
    std::shared_ptr<const SOFAMacOSSecurityStatus>
    status(const MacOSSoftwareUpdate& offer) const override {
        return std::make_shared<SOFAMacOSSecurityStatus>(SOFAMacOSSecurityStatus{offer.label});
    }
};

class FakeFeedProvider final : public SOFAMacOSSecurityProvider {
public:
    std::shared_ptr<const SOFAMacOSSecurityFeed> fetchFeed(std::stop_token) const override {
        ++calls;
        if (fails) {
            throw std::runtime_error("feed unreachable");
        }
        return std::make_shared<FakeFeed>();
    }
    bool fails = false;
    mutable int calls = 0;
};

MacOSSoftwareUpdate offer(std::string label, std::string title) {
    MacOSSoftwareUpdate update;
    update.label = std::move(label);
    update.title = std::move(title);
    return update;
}

class MacOSUpdateProvidersTest : public ::testing::Test {
protected:
    MacOSUpdateProvidersTest() {
        scanner.macOSSoftwareUpdateChecker = checker;
        scanner.sofaMacOSSecurityProvider = feedProvider;
        scanner.macOSSystemVersionProvider = [this] {
            ++versionCalls;
            return MacOSSystemVersion{"macOS", "15.0", "24A335"};
        };
        // The item of an offer: id "offer:<label>"; its name records the security status seen.
        scanner.macOSSoftwareUpdateItemBuilder =
            [](const MacOSSoftwareUpdate& update, const MacOSSystemVersion& version,
               const std::shared_ptr<const SOFAMacOSSecurityStatus>& status, Date) {
                return makeTestItem([&](AppInventoryItem& item) {
                    item.id = "offer:" + update.label;
                    item.path = item.id;
                    item.name = update.title + (status ? " [secured " + status->label + "]" : "");
                    item.version = version.productVersion;
                });
            };
    }

    ProviderTaskHarness harness;
    ApplicationScanner& scanner = harness.scanner;
    std::shared_ptr<FakeChecker> checker = std::make_shared<FakeChecker>();
    std::shared_ptr<FakeFeedProvider> feedProvider = std::make_shared<FakeFeedProvider>();
    int versionCalls = 0;
};

TEST_F(MacOSUpdateProvidersTest, CheckOutcomesAreLogged) {
    struct Case {
        MacOSSoftwareUpdateCheckResult result;
        VeltraneDebugLogLevel level;
        std::string message;
    };
    const std::vector<MacOSSoftwareUpdate> two = {offer("a", "A"), offer("b", "B")};
    const Case cases[] = {
        {MacOSSoftwareUpdateCheckResult::updates(two), VeltraneDebugLogLevel::info,
         "outcome=update_available; offers=2; incompleteRecords=0"},
        {MacOSSoftwareUpdateCheckResult::partialUpdates(two, 3), VeltraneDebugLogLevel::warning,
         "outcome=partial; offers=2; incompleteRecords=3"},
        {MacOSSoftwareUpdateCheckResult::unavailable(), VeltraneDebugLogLevel::warning,
         "outcome=unavailable; offers=0; incompleteRecords=0"},
        {MacOSSoftwareUpdateCheckResult::noUpdate(), VeltraneDebugLogLevel::info,
         "outcome=current; offers=0; incompleteRecords=0"},
    };
    for (const Case& testCase : cases) {
        checker->result = testCase.result;
        EXPECT_EQ(checkMacOSSoftwareUpdates(scanner), testCase.result);
        EXPECT_EQ(harness.lines().back(),
                  (RecordedLine{testCase.level, "scan-provider",
                                "Provider completed; provider=macOS Software Update; " +
                                    testCase.message + "; durationSeconds=0.000."}));
    }
}

TEST_F(MacOSUpdateProvidersTest, MissingCheckerOrFeedIsNoErrorAndNotLogged) {
    scanner.macOSSoftwareUpdateChecker.reset();
    scanner.sofaMacOSSecurityProvider.reset();
    EXPECT_EQ(checkMacOSSoftwareUpdates(scanner), MacOSSoftwareUpdateCheckResult::unavailable());
    EXPECT_EQ(fetchSOFAMacOSSecurityFeed(scanner), nullptr);
    EXPECT_EQ(recheckMacOSItem(scanner, "offer:x").kind,
              MacOSSystemUpdateScanResult::Kind::unavailable);
    EXPECT_TRUE(harness.lines().empty());
}

TEST_F(MacOSUpdateProvidersTest, FeedFetchIsLoggedEitherWay) {
    EXPECT_NE(fetchSOFAMacOSSecurityFeed(scanner), nullptr);
    EXPECT_EQ(harness.lines().back().message,
              "Provider completed; provider=SOFA macOS Security; durationSeconds=0.000.");
    feedProvider->fails = true;
    EXPECT_EQ(fetchSOFAMacOSSecurityFeed(scanner), nullptr);
    EXPECT_EQ(harness.lines().back(),
              (RecordedLine{VeltraneDebugLogLevel::error, "scan-provider",
                            "Provider failed; provider=SOFA macOS Security; durationSeconds=0.000; "
                            "error=feed unreachable."}));
}

TEST_F(MacOSUpdateProvidersTest, MergeReplacesSystemRowsAndKeepsTheFirstItemPerID) {
    const AppInventoryItem ordinary = makeTestItem();
    const AppInventoryItem macOSRow =
        makeTestItem([](AppInventoryItem& item) { item.bundleIdentifier = "com.apple.macOS"; });
    const AppInventoryItem versionFileRow = makeTestItem([](AppInventoryItem& item) {
        item.path = "/System/Library/CoreServices/SystemVersion.plist";
    });
    const std::vector<MacOSSoftwareUpdate> offers = {
        offer("Sequoia", "MACOS Sequoia 15.1"), offer("Safari", "Safari 18"),
        offer("Sequoia", "duplicate of the first"), offer("Notes", "Notes for macOS 15")};
    const auto feed = std::make_shared<FakeFeed>();

    const auto merged =
        mergeMacOSSoftwareUpdateItems(scanner, {macOSRow, ordinary, versionFileRow}, offers, feed);

    ASSERT_EQ(merged.size(), 4U);
    EXPECT_EQ(merged[0], ordinary);
    EXPECT_EQ(merged[1].name, "MACOS Sequoia 15.1 [secured Sequoia]");
    EXPECT_EQ(merged[2].name, "Safari 18");
    // The prefix must stand at the start of the title.
    EXPECT_EQ(merged[3].name, "Notes for macOS 15");
    EXPECT_EQ(merged[1].version, "15.0");
    EXPECT_EQ(versionCalls, 4);

    // Without a feed no item carries a status.
    EXPECT_EQ(mergeMacOSSoftwareUpdateItems(scanner, {}, offers, nullptr).at(0).name,
              "MACOS Sequoia 15.1");
}

TEST_F(MacOSUpdateProvidersTest, MergeWithoutAnItemBuilderKeepsTheRowsItHas) {
    scanner.macOSSoftwareUpdateItemBuilder = nullptr;
    const std::vector<AppInventoryItem> existing = {
        makeTestItem([](AppInventoryItem& item) { item.bundleIdentifier = "com.apple.macOS"; })};
    EXPECT_EQ(mergeMacOSSoftwareUpdateItems(scanner, existing, {offer("a", "macOS A")}, nullptr),
              existing);
}

TEST_F(MacOSUpdateProvidersTest, RecheckFindsTheRowOrSaysWhyNot) {
    checker->result = MacOSSoftwareUpdateCheckResult::updates(
        {offer("Safari", "Safari 18"), offer("XProtect", "XProtectPlistConfigData")});
    const MacOSSystemUpdateScanResult found = recheckMacOSItem(scanner, "offer:Safari");
    ASSERT_EQ(found.kind, MacOSSystemUpdateScanResult::Kind::update);
    EXPECT_EQ(found.item->name, "Safari 18");
    // No macOS offer: no feed request.
    EXPECT_EQ(feedProvider->calls, 0);

    EXPECT_EQ(recheckMacOSItem(scanner, "offer:Missing"),
              (MacOSSystemUpdateScanResult{MacOSSystemUpdateScanResult::Kind::noUpdate, {}}));

    checker->result =
        MacOSSoftwareUpdateCheckResult::partialUpdates({offer("Sequoia", "macOS Sequoia")}, 1);
    EXPECT_EQ(recheckMacOSItem(scanner, "offer:Missing").kind,
              MacOSSystemUpdateScanResult::Kind::unavailable);
    EXPECT_EQ(feedProvider->calls, 1);
    EXPECT_EQ(recheckMacOSItem(scanner, "offer:Sequoia").item->name,
              "macOS Sequoia [secured Sequoia]");

    checker->result = MacOSSoftwareUpdateCheckResult::noUpdate();
    EXPECT_EQ(recheckMacOSItem(scanner, "offer:Sequoia").kind,
              MacOSSystemUpdateScanResult::Kind::noUpdate);
}

} // namespace
} // namespace veltrane
