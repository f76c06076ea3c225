#include <gtest/gtest.h>

#include "Veltrane/Scanning/CreativeCloudDesktopVersion.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;

constexpr std::string_view adobeTeam = "ADOBETEAM1";

TEST(CreativeCloudDesktopVersionTest, VersionForm) {
    struct Case {
        std::string version;
        bool valid;
    };
    const Case cases[] = {
        {"6.4.0.361", true},
        {"6.4.0", true},
        {"1.2.3.4.5.6", true},
        {"6.4", false},
        {"1.2.3.4.5.6.7", false},
        {"6.4.0-beta", false},
        {" 6.4.0", false},
        {"6.4.0\n", false},
        {"6..4.0", false},
        {"", false},
        {"1." + std::string(124, '1') + ".2", true},  // 128 bytes
        {"1." + std::string(125, '1') + ".2", false}, // 129 bytes
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(isValidCreativeCloudDesktopVersion(testCase.version), testCase.valid)
            << testCase.version;
    }
}

class CreativeCloudDesktopInstalledVersionTest : public ::testing::Test {
protected:
    CreativeCloudDesktopInstalledVersionTest() {
        scanner.inspector.publisherRules.adobeTeamIdentifier = std::string(adobeTeam);
        scanner.adobeCreativeCloudDesktopVersionProvider = [this] {
            ++providerCalls;
            return answer;
        };
    }

    static AppInventoryItem creativeCloud() {
        return makeTestItem([](AppInventoryItem& item) {
            item.bundleIdentifier = "COM.ADOBE.ACC.adobecreativecloud";
            item.teamIdentifier = "adobeteam1";
        });
    }

    ApplicationScanner scanner;
    std::optional<std::string> answer = "6.4.0.361";
    int providerCalls = 0;
};

TEST_F(CreativeCloudDesktopInstalledVersionTest, AnswersForCreativeCloudInAnyLetterCase) {
    EXPECT_EQ(creativeCloudDesktopInstalledVersion(scanner, creativeCloud()), "6.4.0.361");
    EXPECT_EQ(providerCalls, 1);

    answer = "6.4.0.361 ";
    EXPECT_EQ(creativeCloudDesktopInstalledVersion(scanner, creativeCloud()), std::nullopt);
    answer.reset();
    EXPECT_EQ(creativeCloudDesktopInstalledVersion(scanner, creativeCloud()), std::nullopt);
}

TEST_F(CreativeCloudDesktopInstalledVersionTest, OtherRowsNeverAskTheProvider) {
    using Signing = AppInventoryItem::SigningStatus;
    std::vector<AppInventoryItem> rows = {
        makeTestItem(),
        makeTestItem([](AppInventoryItem& item) {
            item.bundleIdentifier = "com.adobe.acc.AdobeCreativeCloud";
        }),
    };
    for (Signing signing : {Signing::invalid, Signing::unsigned_, Signing::unknown}) {
        AppInventoryItem row = creativeCloud();
        row.signingStatus = signing;
        rows.push_back(row);
    }
    AppInventoryItem withoutTeam = creativeCloud();
    withoutTeam.teamIdentifier.reset();
    rows.push_back(withoutTeam);
    for (const auto& row : rows) {
        EXPECT_EQ(creativeCloudDesktopInstalledVersion(scanner, row), std::nullopt);
    }
    EXPECT_EQ(providerCalls, 0);

    AppInventoryItem managed = creativeCloud();
    managed.signingStatus = Signing::managed;
    EXPECT_EQ(creativeCloudDesktopInstalledVersion(scanner, managed), "6.4.0.361");

    // Without a configured team identifier nothing is recognised.
    scanner.inspector.publisherRules.adobeTeamIdentifier.clear();
    EXPECT_EQ(creativeCloudDesktopInstalledVersion(scanner, creativeCloud()), std::nullopt);
    EXPECT_EQ(providerCalls, 1);
}

} // namespace
} // namespace veltrane
