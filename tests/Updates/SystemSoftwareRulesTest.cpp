#include "Veltrane/Updates/SystemSoftwareRules.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/CatalogNestedItemIdentity.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using Status = AppInventoryItem::UpdateStatus;

AppInventoryItem macOSRow(std::string version, std::string build,
                          std::optional<std::string> latestVersion,
                          std::optional<std::string> latestBuild) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.id = "macos";
        item.path = "/System/Library/CoreServices/SystemVersion.plist";
        item.bundleIdentifier = "com.apple.macOS";
        item.source = AppInventoryItem::Source::system;
        item.version = std::move(version);
        item.build = std::move(build);
        item.latestVersion = std::move(latestVersion);
        item.latestBuild = std::move(latestBuild);
        item.updateStatus = Status::current;
    });
}

TEST(SystemSoftwareRules, RecognisesSystemRowsByExactIdentity) {
    EXPECT_TRUE(isAppleSystemApplication(macOSRow("15.5", "24F74", std::nullopt, std::nullopt)));
    EXPECT_TRUE(isAppleSystemApplication(makeTestItem([](AppInventoryItem& item) {
        item.path = "/System/Library/CoreServices/Software Update.app";
    })));
    EXPECT_TRUE(isAppleSystemApplication(makeTestItem([](AppInventoryItem& item) {
        item.path = "/System/Library/CoreServices/SystemVersion.plist";
    })));
    EXPECT_FALSE(isAppleSystemApplication(makeTestItem()));
    EXPECT_FALSE(isAppleSystemApplication(
        makeTestItem([](AppInventoryItem& item) { item.bundleIdentifier = "com.apple.macos"; })));
    EXPECT_FALSE(isAppleSystemApplication(makeTestItem([](AppInventoryItem& item) {
        item.path = "/System/Library/CoreServices/Software Update.app/";
    })));
}

TEST(SystemSoftwareRules, MacOSRowUpdateAndVersionTexts) {
    using Pair = std::optional<std::pair<std::string, std::string>>;
    struct Case {
        AppInventoryItem item;
        bool reaches; // the row's own version and build reach its offer
        bool hasUpdate;
        Pair texts;
    };
    const std::vector<Case> cases = {
        {macOSRow("15.5", "24F74", "15.5", "24F74"), true, false, std::nullopt},
        {macOSRow("15.5", "24F74", " 15.5 ", "24F77\n"), false, true,
         Pair{{"15.5 (24F74)", "15.5 (24F77)"}}},
        {macOSRow("15.5", "24F74", "15.5", std::nullopt), false, true, std::nullopt},
        {macOSRow("15.5", "", "15.5", "24F77"), false, true, std::nullopt},
        {macOSRow("15.6", "24G84", "15.5", "24F74"), true, false, std::nullopt},
        {macOSRow("15.4", "24E248", "15.5", "24F74"), false, true, std::nullopt},
        // Without an offered version the stored status decides.
        {macOSRow("15.5", "24F74", "  ", std::nullopt), false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.version + " (" + c.item.build + ") -> " +
                     c.item.latestVersion.value_or("none") + " (" +
                     c.item.latestBuild.value_or("none") + ")");
        EXPECT_EQ(macOSInstalledVersionReachesOffer(c.item, c.item.version, c.item.build),
                  c.reaches);
        EXPECT_EQ(appleSystemItemHasUpdate(c.item), c.hasUpdate);
        EXPECT_EQ(macOSVersionPair(c.item), c.texts);
    }

    AppInventoryItem withoutOffer = macOSRow("15.5", "24F74", std::nullopt, std::nullopt);
    withoutOffer.updateStatus = Status::updateAvailable;
    EXPECT_TRUE(appleSystemItemHasUpdate(withoutOffer));
}

TEST(SystemSoftwareRules, OtherRowsGoByTheirStoredStatus) {
    // A component row qualifies as a system row through its path but is no macOS row.
    AppInventoryItem component = makeTestItem([](AppInventoryItem& item) {
        item.path = "/System/Library/CoreServices/Software Update.app";
        item.bundleIdentifier = "com.apple.pkg.Safari";
        item.version = "";
        item.build = "";
        item.latestVersion = "18.5";
        item.latestBuild = "20621";
        item.updateStatus = Status::updateAvailable;
    });
    EXPECT_TRUE(appleSystemItemHasUpdate(component));
    EXPECT_FALSE(macOSInstalledVersionReachesOffer(component, "18.5", "20621"));
    EXPECT_EQ(macOSVersionPair(component), std::nullopt);

    component.updateStatus = Status::current;
    EXPECT_FALSE(appleSystemItemHasUpdate(component));

    // The macOS rule does not apply to a look-alike with another bundle identifier.
    EXPECT_EQ(macOSVersionPair(testing::makeTestItemOfferingUpdate("1.0")), std::nullopt);
}

TEST(SystemSoftwareRules, IsXcodeCommandLineToolsItem) {
    const auto withNestedItem = [](CatalogInventoryAdapter adapter, std::string packageID,
                                   std::string installedPath) {
        return makeTestItem([&](AppInventoryItem& item) {
            CatalogUpdatePolicy policy;
            CatalogNestedItemIdentity nested;
            nested.adapter = adapter;
            nested.packageID = packageID;
            nested.installedPath = installedPath;
            policy.nestedItem = nested;
            item.catalogUpdatePolicy = policy;
        });
    };
    const std::string package = "com.apple.pkg.CLTools_Executables";
    const std::string folder = "/Library/Developer/CommandLineTools";
    EXPECT_TRUE(isXcodeCommandLineToolsItem(
        withNestedItem(CatalogInventoryAdapter::xcode, package, folder)));
    EXPECT_FALSE(isXcodeCommandLineToolsItem(
        withNestedItem(CatalogInventoryAdapter::vscode, package, folder)));
    EXPECT_FALSE(isXcodeCommandLineToolsItem(withNestedItem(
        CatalogInventoryAdapter::xcode, "com.apple.pkg.cltools_executables", folder)));
    EXPECT_FALSE(isXcodeCommandLineToolsItem(
        withNestedItem(CatalogInventoryAdapter::xcode, package, folder + "/")));
    EXPECT_FALSE(isXcodeCommandLineToolsItem(makeTestItem()));
    EXPECT_FALSE(isXcodeCommandLineToolsItem(makeTestItem(
        [](AppInventoryItem& item) { item.catalogUpdatePolicy = CatalogUpdatePolicy{}; })));
}

TEST(SystemSoftwareRules, CommandLineToolsDisplayVersion) {
    struct Case {
        std::string version;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"16.4.0.0.1.1747106510", "16.4"},     // six components, third "0" left out
        {"15.3.1.0.1.1739336700", "15.3.1"},   // third kept
        {"14.3.0.1.1709765470", "14.3"},       // five components
        {"14.3.2.1.1709765470", "14.3.2"},     //
        {"16.4.00.0.1.1747106510", "16.4.00"}, // only "0" itself is left out
        {"16.4", "16.4"},                      // too few components: unchanged
        {"16.4.0.0.1.2.1747106510", "16.4.0.0.1.2.1747106510"},       // seven: unchanged
        {"16.4.0.0.1.174710651", "16.4.0.0.1.174710651"},             // stamp of nine digits
        {"16.4.0.0.1.17471065100", "16.4.0.0.1.17471065100"},         // stamp of eleven digits
        {"16.4..0.1.1747106510", "16.4..0.1.1747106510"},             // empty component
        {"16.4b.0.0.1.1747106510", "16.4b.0.0.1.1747106510"},         // not digits only
        {"16.4.0.0.1.174710651\u0661", "16.4.0.0.1.174710651\u0661"}, // non-ASCII digit
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandLineToolsDisplayVersion(c.version), c.expected)
            << "version: " << c.version;
    }
}

} // namespace
} // namespace veltrane
