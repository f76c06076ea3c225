#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/MacAppStoreURL.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using testing::makeTestItem;
using testing::testURL;

constexpr std::string_view appleSiliconReason = "This version requires an Apple silicon Mac";
constexpr std::string_view newerMacOSReason = "This version requires a newer macOS";

// Evidence that the offered release needs macOS 26 on the given architectures; secure source.
UpdateCompatibilityEvidence evidenceRequiringMacOS26(std::vector<std::string> architectures) {
    UpdateCompatibilityEvidence evidence{testURL("https://apps.apple.com/app/id1")};
    evidence.minimumSystemVersion = "26.0";
    evidence.supportedArchitectures = std::move(architectures);
    evidence.available = true;
    return evidence;
}

// An App Store item offering 2.0 whose latest metadata describes 2.0 with the given evidence.
Item appStoreItemOffering(std::optional<UpdateCompatibilityEvidence> evidence) {
    return makeTestItem([&](Item& item) {
        item.source = Item::Source::appStore;
        item.updateChannel = Item::UpdateChannel::appStore;
        item.updateStatus = Item::UpdateStatus::updateAvailable;
        item.latestVersion = "2.0";
        AppVersionMetadata metadata;
        metadata.marketingVersion = "2.0";
        metadata.compatibilityEvidence = std::move(evidence);
        item.latestVersionMetadata = metadata;
    });
}

std::optional<std::string> reasonOn(const Item& item, VeltraneArchitecture host,
                                    std::string_view system = "15.4.0") {
    return item.appStoreUpdateIncompatibilityReasonOnHost(host, system);
}

TEST(AppStoreOfferTest, ReasonDependsOnTheHostAndTheSupportedArchitectures) {
    const auto armOnly = appStoreItemOffering(evidenceRequiringMacOS26({"arm64"}));
    const auto both = appStoreItemOffering(evidenceRequiringMacOS26({"arm64", "x86_64"}));
    EXPECT_EQ(reasonOn(armOnly, VeltraneArchitecture::x86_64), appleSiliconReason);
    EXPECT_EQ(reasonOn(both, VeltraneArchitecture::x86_64), newerMacOSReason);
    EXPECT_EQ(reasonOn(armOnly, VeltraneArchitecture::arm64), newerMacOSReason);
    EXPECT_EQ(reasonOn(both, VeltraneArchitecture::arm64), newerMacOSReason);
    // A passing test gives no reason.
    EXPECT_EQ(reasonOn(both, VeltraneArchitecture::arm64, "26.1.0"), std::nullopt);
    EXPECT_EQ(reasonOn(both, VeltraneArchitecture::x86_64, "26.0.0"), std::nullopt);
}

TEST(AppStoreOfferTest, ReasonReadsTheHostFromTheEnvironment) {
    const auto armOnly = appStoreItemOffering(evidenceRequiringMacOS26({"arm64"}));
    InventoryRuleEnvironment intel;
    intel.hostArchitecture = VeltraneArchitecture::x86_64;
    intel.macOSVersion = "15.4.0";
    EXPECT_EQ(armOnly.appStoreUpdateIncompatibilityReason(intel), appleSiliconReason);
    InventoryRuleEnvironment current;
    current.hostArchitecture = VeltraneArchitecture::arm64;
    current.macOSVersion = "26.0.0";
    EXPECT_EQ(armOnly.appStoreUpdateIncompatibilityReason(current), std::nullopt);
}

TEST(AppStoreOfferTest, NoReasonWhenTheEvidenceIsNotAboutTheOfferOrTheItemIsNotFromTheStore) {
    const auto failing = evidenceRequiringMacOS26({"arm64"});
    struct Case {
        const char* what;
        std::function<void(Item&)> adjust;
    };
    const Case cases[] = {
        {"TestFlight on the App Store channel",
         [](Item& i) { i.source = Item::Source::testFlight; }},
        {"direct item",
         [](Item& i) {
             i.source = Item::Source::direct;
             i.updateChannel = Item::UpdateChannel::direct;
         }},
        {"metadata of another version", [](Item& i) { i.latestVersion = "2.1"; }},
        {"no offered version but metadata names one", [](Item& i) { i.latestVersion.reset(); }},
        {"no latest metadata", [](Item& i) { i.latestVersionMetadata.reset(); }},
        {"no evidence", [](Item& i) { i.latestVersionMetadata->compatibilityEvidence.reset(); }},
    };
    for (const auto& c : cases) {
        auto item = appStoreItemOffering(failing);
        c.adjust(item);
        EXPECT_EQ(reasonOn(item, VeltraneArchitecture::x86_64), std::nullopt) << c.what;
    }
}

TEST(AppStoreOfferTest, OfferedVersionFallsBackToTheGAReleaseAndMayBeAbsentOnBothSides) {
    // The App Store channel with a direct source still counts as an App Store item.
    auto item = appStoreItemOffering(evidenceRequiringMacOS26({"arm64"}));
    item.source = Item::Source::direct;
    item.latestVersion.reset();
    item.gaRelease = AppReleaseMetadata{};
    item.gaRelease->version = "2.0";
    EXPECT_EQ(reasonOn(item, VeltraneArchitecture::x86_64), appleSiliconReason);
    item.gaRelease->version = "1.9";
    EXPECT_EQ(reasonOn(item, VeltraneArchitecture::x86_64), std::nullopt);

    // Neither an offered version nor a marketing version: the evidence still counts.
    item.gaRelease.reset();
    item.latestVersionMetadata->marketingVersion.reset();
    EXPECT_EQ(reasonOn(item, VeltraneArchitecture::x86_64), appleSiliconReason);
}

TEST(AppStoreOfferTest, StorePageLinkOpensTheAppStoreApplication) {
    const auto withHomepage = [](Item::Source source, Item::UpdateChannel channel,
                                 std::optional<URL> homepage) {
        return makeTestItem([&](Item& item) {
            item.source = source;
            item.updateChannel = channel;
            item.homepageURL = std::move(homepage);
        });
    };
    const auto storePage = testURL("HTTPS://apps.apple.com/us/app/example/id123?mt=12");
    EXPECT_EQ(withHomepage(Item::Source::appStore, Item::UpdateChannel::appStore, storePage)
                  .appStorePageURL(),
              testURL("macappstore://apps.apple.com/us/app/example/id123?mt=12"));
    // A TestFlight build on the App Store channel qualifies here.
    EXPECT_TRUE(withHomepage(Item::Source::testFlight, Item::UpdateChannel::appStore, storePage)
                    .appStorePageURL());
    EXPECT_EQ(withHomepage(Item::Source::appStore, Item::UpdateChannel::appStore,
                           testURL("https://example.com/app"))
                  .appStorePageURL(),
              testURL("https://example.com/app"));
    EXPECT_EQ(withHomepage(Item::Source::direct, Item::UpdateChannel::direct, storePage)
                  .appStorePageURL(),
              std::nullopt);
    EXPECT_EQ(withHomepage(Item::Source::appStore, Item::UpdateChannel::appStore, std::nullopt)
                  .appStorePageURL(),
              std::nullopt);
}

TEST(AppStoreOfferTest, WebPageRewriteKeepsEverythingButTheScheme) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"https://apps.apple.com/app/id1", "macappstore://apps.apple.com/app/id1"},
        {"http://APPS.APPLE.COM/app/id1#top", "macappstore://APPS.APPLE.COM/app/id1#top"},
        {"https://user@apps.apple.com:443/app/id1",
         "macappstore://user@apps.apple.com:443/app/id1"},
        {"ftp://apps.apple.com/app/id1", "ftp://apps.apple.com/app/id1"},
        {"https://example.com/apps.apple.com", "https://example.com/apps.apple.com"},
        {"macappstore://apps.apple.com/app/id1", "macappstore://apps.apple.com/app/id1"},
        {"/relative/path", "/relative/path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(macAppStoreURLForWebPage(testURL(c.given)).absoluteString(), c.expected)
            << c.given;
    }
}

} // namespace
} // namespace veltrane
