#include "Veltrane/Scanning/CatalogEvidenceCaskOwnership.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Source = AppInventoryItem::Source;
using Signing = AppInventoryItem::SigningStatus;

constexpr std::string_view bundleID = "com.example.app";
constexpr std::string_view team = "TEAMID1234";

// Every entry under the bundle identifier applies.
std::vector<CatalogEntry> entriesUnderBundle(const std::string& bundleIdentifier,
                                             const std::optional<std::string>&,
                                             const CatalogEntriesByKey& entries) {
    const auto found = entries.find(bundleIdentifier);
    return found == entries.end() ? std::vector<CatalogEntry>{} : found->second;
}

CatalogEntry receipt(std::string caskVersion) {
    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::homebrewCask;
    entry.updateChannel = AppInventoryItem::UpdateChannel::homebrewCask;
    entry.homebrewCaskToken = " Example ";
    entry.homebrewCaskVersion = std::move(caskVersion);
    entry.hasLiveHomebrewCaskReceipt = true;
    entry.expectedBundleIdentifier = std::string(bundleID);
    entry.expectedTeamIdentifier = "teamid1234";
    return entry;
}

struct Copy {
    Source source = Source::direct;
    std::string path = "/Applications/Example.app";
    std::string bundleIdentifier = std::string(bundleID);
    std::string version = "3.1.0";
    std::string build;
    Signing signing = Signing::valid;
    std::optional<std::string> team = std::string(veltrane::team);
};

HomebrewCaskOwnership ownership(const Copy& copy, std::vector<CatalogEntry> entries) {
    CatalogEntriesByKey byKey{{copy.bundleIdentifier, std::move(entries)}};
    return homebrewCaskOwnershipSource(copy.source, copy.path, copy.bundleIdentifier, copy.version,
                                       copy.build, copy.signing, copy.team, byKey,
                                       entriesUnderBundle);
}

TEST(CatalogEvidenceCaskOwnershipTest, SourceWithoutAClaim) {
    Copy system;
    system.source = Source::system;
    EXPECT_EQ(ownership(system, {receipt("3.1.0")}),
              (HomebrewCaskOwnership{Source::system, false}));

    // Cask candidates without any receipt, confirmation or artifact leave everything as it was.
    CatalogEntry discovery = receipt("3.1.0");
    discovery.hasLiveHomebrewCaskReceipt = false;
    Copy appStore;
    appStore.source = Source::appStore;
    EXPECT_EQ(ownership(appStore, {discovery}), (HomebrewCaskOwnership{Source::appStore, false}));

    // Live receipts that do not claim the copy keep an App Store item and say so.
    EXPECT_EQ(ownership(appStore, {receipt("9.0")}),
              (HomebrewCaskOwnership{Source::appStore, true}));
    EXPECT_EQ(ownership(Copy{}, {receipt("9.0")}), (HomebrewCaskOwnership{Source::direct, false}));
}

TEST(CatalogEvidenceCaskOwnershipTest, ReceiptVersionClaimsASignedCopyOfTheExpectedTeam) {
    struct Case {
        std::string caskVersion;
        std::string installedVersion;
        std::string installedBuild;
        bool claimed;
    };
    for (const auto& c : std::vector<Case>{{"3.1.0-beta,2024", "3.1.0", "", true},
                                           {"3.1.0,2024", "3.1.0", "", true},
                                           {"3.1.0,2024", "1.0", "3.1.0", true},
                                           {"3.1.0,2024", "1.0", "", false},
                                           {"latest", "latest", "", false}}) {
        Copy copy;
        copy.version = c.installedVersion;
        copy.build = c.installedBuild;
        EXPECT_EQ(ownership(copy, {receipt(c.caskVersion)}).source,
                  c.claimed ? Source::homebrew : Source::direct)
            << c.caskVersion << " / " << c.installedVersion;
    }

    Copy unsignedCopy;
    unsignedCopy.signing = Signing::unsigned_;
    EXPECT_EQ(ownership(unsignedCopy, {receipt("3.1.0")}).source, Source::direct);
    Copy noTeam;
    noTeam.team = "  ";
    EXPECT_EQ(ownership(noTeam, {receipt("3.1.0")}).source, Source::direct);

    // A reviewed equivalence maps the receipt's version onto the installed one.
    CatalogEntry mapped = receipt("2024.1");
    mapped.versionEquivalences = {{"3.1.0", "2024.1"}};
    EXPECT_EQ(ownership(Copy{}, {mapped}).source, Source::homebrew);
}

TEST(CatalogEvidenceCaskOwnershipTest, EmptyExpectedBundleIdentifierMatchesOnlyAnEmptyOne) {
    CatalogEntry entry = receipt("3.1.0");
    entry.expectedBundleIdentifier = " ";
    EXPECT_FALSE(caskReceiptMatchesInstalledCopy({entry}, {entry}, "com.example.app", "3.1.0", "",
                                                 Signing::valid, std::string(team)));
    EXPECT_TRUE(caskReceiptMatchesInstalledCopy({entry}, {entry}, "  ", "3.1.0", "",
                                                Signing::managed, std::string(team)));
}

TEST(CatalogEvidenceCaskOwnershipTest, ApplicationArtifactsClaimOnlyThroughTheirPaths) {
    testing::Sandbox sandbox;
    const auto bundle = sandbox.makeDirectory("Applications/Example.app");
    const auto link = sandbox / "Caskroom/example/Example.app";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(bundle, link);

    Copy copy;
    copy.path = bundle.string();
    CatalogEntry listed = receipt("3.1.0");
    listed.homebrewCaskHasApplicationArtifact = true;
    listed.homebrewCaskApplicationArtifactPaths = {(sandbox / "Applications/Other.app").string()};
    // The version matches, but the cask names another bundle.
    EXPECT_EQ(ownership(copy, {listed}).source, Source::direct);

    listed.homebrewCaskApplicationArtifactPaths.push_back(link.string());
    EXPECT_EQ(ownership(copy, {listed}).source, Source::homebrew);
}

TEST(CatalogEvidenceCaskOwnershipTest, TokenGroupingKey) {
    CatalogEntry entry;
    EXPECT_EQ(caskTokenGroupingKey(entry), "");
    entry.homebrewCaskToken = " \n";
    EXPECT_FALSE(hasCaskTokenKey(caskTokenGroupingKey(entry)));
    entry.homebrewCaskToken = " Foo ";
    EXPECT_EQ(caskTokenGroupingKey(entry), "foo");
}

} // namespace
} // namespace veltrane
