#include "Veltrane/Scanning/CatalogEvidenceChecks.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Arch = UpdateArtifactArchitecture;
using Status = AppInventoryItem::UpdateStatus;
using Disposition = UpdateArtifactDisposition;

URL url(std::string_view text) {
    return *URL::fromString(text);
}

UpdateArtifact artifactNamed(std::string_view name,
                             Disposition disposition = Disposition::automatic) {
    UpdateArtifact artifact;
    artifact.downloadURL = url("https://example.com/" + std::string(name));
    artifact.disposition = disposition;
    return artifact;
}

std::vector<std::string> fileNames(const CatalogEntry& entry) {
    std::vector<std::string> names;
    for (const auto& artifact : entry.updateArtifacts) {
        names.push_back(artifact.downloadURL->lastPathComponent());
    }
    return names;
}

TEST(CatalogEvidenceChecksTest, RuntimeVariantKeepsTheInstalledSDLVersion) {
    CatalogEntry entry;
    entry.updateArtifacts = {artifactNamed("DOSBox-SDL2.dmg"), artifactNamed("DOSBox.dmg"),
                             artifactNamed("DOSBox-SDL1.dmg")};
    InstalledRuntimeVariant sdl2{2, false, false};
    auto kept = runtimeVariantCatalogEntry(entry, sdl2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(fileNames(*kept), (std::vector<std::string>{"DOSBox-SDL2.dmg", "DOSBox.dmg"}));

    // An unknown SDL version refuses every SDL-specific build unless any build fits.
    InstalledRuntimeVariant unknownSDL{0, false, std::nullopt};
    EXPECT_EQ(fileNames(*runtimeVariantCatalogEntry(entry, unknownSDL)),
              (std::vector<std::string>{"DOSBox.dmg"}));
    InstalledRuntimeVariant anyBuild{0, true, std::nullopt};
    EXPECT_EQ(runtimeVariantCatalogEntry(entry, anyBuild)->updateArtifacts.size(), 3U);
}

TEST(CatalogEvidenceChecksTest, RuntimeVariantOsfreeBuilds) {
    CatalogEntry entry;
    entry.latestVersion = std::string("0.82.0");
    entry.updateArtifacts = {artifactNamed("DOSBox-osfree.dmg"), artifactNamed("DOSBox.dmg")};
    EXPECT_EQ(fileNames(*runtimeVariantCatalogEntry(entry, {2, true, false})),
              (std::vector<std::string>{"DOSBox.dmg"}));
    EXPECT_EQ(fileNames(*runtimeVariantCatalogEntry(entry, {2, true, true})),
              (std::vector<std::string>{"DOSBox-osfree.dmg"}));
    EXPECT_EQ(runtimeVariantCatalogEntry(entry, {2, true, std::nullopt})->updateArtifacts.size(),
              2U);

    entry.latestVersion = std::string("0.82.0-OSFree");
    EXPECT_EQ(runtimeVariantCatalogEntry(entry, {2, true, false}), std::nullopt);
    EXPECT_TRUE(runtimeVariantCatalogEntry(entry, {2, true, std::nullopt}));
}

TEST(CatalogEvidenceChecksTest, RuntimeVariantMovesTheDownloadOrRejects) {
    CatalogEntry entry;
    entry.updateDownloadURL = url("https://example.com/DOSBox-SDL1.dmg");
    entry.updateArtifacts = {artifactNamed("DOSBox-SDL1.dmg"),
                             artifactNamed("DOSBox-info.dmg", Disposition::informational),
                             artifactNamed("DOSBox-review.dmg", Disposition::reviewFirst),
                             artifactNamed("DOSBox-SDL2.dmg")};
    const InstalledRuntimeVariant sdl2{2, false, false};
    const auto moved = runtimeVariantCatalogEntry(entry, sdl2);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->updateDownloadURL, url("https://example.com/DOSBox-SDL2.dmg"));

    // Only informational or unverified review-first files fit: no usable download.
    entry.updateArtifacts.pop_back();
    EXPECT_EQ(runtimeVariantCatalogEntry(entry, sdl2), std::nullopt);

    // Every artifact fails the variant, although the entry's own download would fit.
    CatalogEntry allWrong;
    allWrong.updateDownloadURL = url("https://example.com/DOSBox.dmg");
    allWrong.updateArtifacts = {artifactNamed("DOSBox-SDL1.dmg")};
    EXPECT_EQ(runtimeVariantCatalogEntry(allWrong, sdl2), std::nullopt);
}

TEST(CatalogEvidenceChecksTest, DownloadOfferStandsForTheStatus) {
    CatalogEntry entry;
    entry.bundleIdentifier = "com.example.app";
    entry.latestVersion = "1.0";
    entry.updateDownloadURL = url("https://example.com/App.zip");
    struct Case {
        Status status;
        bool stands;
    };
    // The entry offers 1.0 while 2.0 is installed.
    for (const auto& c : std::vector<Case>{{Status::updateAvailable, true},
                                           {Status::downloaded, true},
                                           {Status::requiresAdministrator, true},
                                           {Status::installed, false},
                                           {Status::unknown, false},
                                           {Status::current, false},
                                           {Status::sourceConflict, false}}) {
        EXPECT_EQ(catalogDownloadOfferStands(c.status, "2.0", "", entry), c.stands)
            << toRawValue(c.status);
    }
    EXPECT_TRUE(catalogDownloadOfferStands(Status::installed, "0.9", "", entry));

    CatalogEntry noDownload = entry;
    noDownload.updateDownloadURL.reset();
    EXPECT_TRUE(catalogDownloadOfferStands(Status::current, "2.0", "", noDownload));
    EXPECT_TRUE(catalogDownloadOfferStands(Status::current, "2.0", "", std::nullopt));

    CatalogEntry studio = noDownload;
    studio.bundleIdentifier = "com.google.android.studio";
    EXPECT_FALSE(catalogDownloadOfferStands(Status::downloaded, "0.9", "", studio));
    EXPECT_TRUE(catalogDownloadOfferStands(Status::updateAvailable, "0.9", "", studio));
}

TEST(CatalogEvidenceChecksTest, RecordedArtifactArchitecture) {
    AppInventoryItem item;
    item.updateDownloadURL = url("https://example.com/App.zip");
    UpdateArtifact artifact = artifactNamed("App.zip");
    artifact.architecture = Arch::unspecified;
    const auto recorded = [&](VeltraneArchitecture runtime, std::optional<Arch> selected,
                              bool acceptsUniversal = false) {
        return isRecordedUpdateArtifact(artifact, runtime, item, selected, acceptsUniversal,
                                        std::nullopt, std::nullopt);
    };
    // An unspecified file matches an arm64 selection on Apple silicon, not on Intel.
    EXPECT_TRUE(recorded(VeltraneArchitecture::arm64, Arch::arm64));
    EXPECT_FALSE(recorded(VeltraneArchitecture::x86_64, Arch::arm64));

    artifact.architecture = Arch::universal;
    EXPECT_FALSE(recorded(VeltraneArchitecture::arm64, Arch::arm64));
    EXPECT_TRUE(recorded(VeltraneArchitecture::arm64, Arch::arm64, true));
    EXPECT_TRUE(recorded(VeltraneArchitecture::arm64, std::nullopt));

    // Another download, or none recorded, is not the recorded artifact.
    item.updateDownloadURL = url("https://example.com/Other.zip");
    EXPECT_FALSE(recorded(VeltraneArchitecture::arm64, std::nullopt));
    item.updateDownloadURL.reset();
    EXPECT_FALSE(recorded(VeltraneArchitecture::arm64, std::nullopt));
}

TEST(CatalogEvidenceChecksTest, Boom3DCaskInstallationThroughALink) {
    testing::Sandbox sandbox;
    const auto bundle = sandbox.makeDirectory("Applications/Boom 3D.app");
    const auto link = sandbox / "Caskroom/Boom 3D.app";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(bundle, link);

    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::homebrewCask;
    entry.homebrewCaskToken = "boom-3d";
    entry.confirmsHomebrewCaskInstallation = true;
    entry.hasLiveHomebrewCaskReceipt = true;
    entry.homebrewCaskApplicationArtifactPaths = {(sandbox / "elsewhere.app").string(),
                                                  link.string()};
    AppInventoryItem item;
    item.path = bundle.string();
    EXPECT_TRUE(isBoom3DCaskInstallationEntry(entry, item));
    entry.hasLiveHomebrewCaskReceipt = false;
    EXPECT_FALSE(isBoom3DCaskInstallationEntry(entry, item));
}

TEST(CatalogEvidenceChecksTest, RecordBuilders) {
    EXPECT_EQ(trimmedNonEmpty(" \n\t "), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(std::nullopt), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(" 1.0\n"), "1.0");

    const AppReleaseMetadata beta = betaReleaseMetadata(" 2.0 beta 3 ");
    EXPECT_EQ(beta.track, AppReleaseTrack::beta);
    EXPECT_EQ(beta.version, "2.0 beta 3");
    EXPECT_EQ(beta.releaseChannel, AppReleaseChannel::beta);
    EXPECT_FALSE(beta.isActionable);

    CatalogEntry entry;
    AppInventoryItem item;
    item.bundleIdentifier = "Com.Example.App";
    EXPECT_EQ(evidenceOriginForEntry(entry, item), std::nullopt);
    entry.evidenceProviderIdentifiers = {"Veltrane.Example:Example"};
    const auto origin = evidenceOriginForEntry(entry, item);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->providerIdentifiers, entry.evidenceProviderIdentifiers);
    EXPECT_EQ(origin->bundleIdentifier, "com.example.app");

    entry.latestVersion = "2.0";
    EXPECT_TRUE(isNewerThanEntryLatestVersion("2.1", entry));
    EXPECT_FALSE(isNewerThanEntryLatestVersion("2.0", entry));
    EXPECT_TRUE(isNewerThanEntryLatestVersion("1.0", std::nullopt));

    EXPECT_EQ(mappedText({{"a", "b"}}, "a"), "b");
    EXPECT_EQ(mappedText({{"a", "b"}}, "c"), std::nullopt);
}

} // namespace
} // namespace veltrane
