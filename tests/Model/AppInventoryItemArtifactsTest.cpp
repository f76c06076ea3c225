// Artifact choice on an inventory item: the picker's list, the artifact behind the offered
// download, the offer's architecture, the fingerprint and picking another file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/UpdateArtifactOffer.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Arch = UpdateArtifactArchitecture;
using Host = VeltraneArchitecture;
using Disposition = UpdateArtifactDisposition;
using Notarization = ArtifactNotarizationStatus;
using SelectionKind = UpdateArtifactSelectionError::Kind;
using testing::makeTestItem;
using testing::testURL;

const std::string digestA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string digestB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

InventoryRuleEnvironment environmentOn(Host host) {
    InventoryRuleEnvironment environment;
    environment.hostArchitecture = host;
    return environment;
}

UpdateArtifact artifact(Arch architecture, std::string_view url, std::string digest = digestA) {
    return UpdateArtifact{
        .architecture = architecture,
        .downloadURL = testURL(url),
        .expectedSHA256 = std::move(digest),
        .version = "2.0",
    };
}

// An item offering version 2.0 whose offer fields describe `offered` exactly.
AppInventoryItem itemOffering(const UpdateArtifact& offered, std::vector<UpdateArtifact> list) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.latestVersion = "2.0";
        item.updateDownloadURL = offered.downloadURL;
        item.expectedUpdateSHA256 = offered.expectedSHA256;
        item.requiresAssistedInstall = offered.requiresAssistedInstall;
        item.updateArtifactNotarizationStatus = offered.notarizationStatus;
        item.availableUpdateArtifacts = std::move(list);
    });
}

AppInventoryItem withDownload(AppInventoryItem item) {
    item.downloadedUpdateURL = testURL("file:///tmp/staged/Example.zip");
    item.updateDownloadedAt = Date{};
    item.updateDownloadError = "a previous attempt failed";
    return item;
}

TEST(AppInventoryItemArtifacts, SelectableArtifactsByArchitectureAndHost) {
    struct Case {
        Arch architecture;
        std::string_view url;
        Host host;
        bool selectable;
    };
    // The Intel build on other hosts depends on the reviewed qualification, which is not
    // exercised here.
    const Case cases[] = {
        {Arch::arm64, "https://example.com/a.zip", Host::arm64, true},
        {Arch::arm64, "https://example.com/a.zip", Host::x86_64, false},
        {Arch::universalArm64, "https://example.com/a.zip", Host::arm64, true},
        {Arch::universalArm64, "https://example.com/a.zip", Host::x86_64, false},
        {Arch::x86_64, "https://example.com/a.zip", Host::x86_64, true},
        {Arch::universalX86_64, "https://example.com/a.zip", Host::x86_64, true},
        {Arch::universalX86_64, "https://example.com/a.zip", Host::arm64, false},
        {Arch::universal, "https://example.com/a.zip", Host::arm64, true},
        {Arch::universal, "https://example.com/a.zip", Host::unknown, false},
        {Arch::unspecified, "https://example.com/a.zip", Host::unknown, true},
        {Arch::unspecified, "http://example.com/a.zip", Host::arm64, false},
        // Architecture checks of stated builds do not care about the scheme.
        {Arch::arm64, "http://example.com/a.zip", Host::arm64, true},
    };
    for (const Case& c : cases) {
        const auto item = makeTestItem([&](AppInventoryItem& i) {
            i.availableUpdateArtifacts = {artifact(c.architecture, c.url)};
        });
        EXPECT_EQ(item.selectableUpdateArtifacts(c.host, environmentOn(c.host)).size(),
                  c.selectable ? 1U : 0U)
            << toRawValue(c.architecture) << " at " << c.url << " on " << static_cast<int>(c.host);
    }
}

TEST(AppInventoryItemArtifacts, SelectableArtifactsKeepListOrderAndDropUnavailableFiles) {
    auto listed = artifact(Arch::arm64, "https://example.com/listed.zip");
    listed.downloadURL.reset();
    auto reviewWithoutDigest = artifact(Arch::arm64, "https://example.com/review.zip");
    reviewWithoutDigest.disposition = Disposition::reviewFirst;
    reviewWithoutDigest.expectedSHA256.reset();
    auto reviewWithDigest = reviewWithoutDigest;
    reviewWithDigest.expectedSHA256 = digestB;
    auto vendor = artifact(Arch::arm64, "https://example.com/vendor.zip");
    vendor.disposition = Disposition::vendorManaged;
    auto informational = artifact(Arch::arm64, "https://example.com/info.zip");
    informational.disposition = Disposition::informational;
    const auto universal = artifact(Arch::universal, "https://example.com/universal.zip");
    const auto intel = artifact(Arch::universalX86_64, "https://example.com/intel.zip");

    const auto item = makeTestItem([&](AppInventoryItem& i) {
        i.availableUpdateArtifacts = {universal, listed,        reviewWithoutDigest, intel,
                                      vendor,    informational, reviewWithDigest};
    });
    EXPECT_EQ(item.selectableUpdateArtifacts(Host::arm64, environmentOn(Host::arm64)),
              (std::vector{universal, reviewWithDigest}));
    EXPECT_TRUE(
        makeTestItem().selectableUpdateArtifacts(Host::arm64, environmentOn(Host::arm64)).empty());
}

TEST(AppInventoryItemArtifacts, MatchesOfferedUpdateComparesEveryOfferField) {
    auto base = artifact(Arch::arm64, "https://example.com/a.zip");
    base.sparkleArchiveSignature = "ed";
    base.sparkleArchiveLength = 10;
    base.build = "200";
    base.notarizationStatus = Notarization::notarized;
    auto item = itemOffering(base, {base});
    item.sparkleArchiveSignature = "ed";
    item.sparkleArchiveLength = 10;
    item.latestBuild = "200";
    ASSERT_TRUE(matchesOfferedUpdate(base, item));

    struct Case {
        std::string_view name;
        void (*change)(UpdateArtifact&);
        bool matches;
    };
    const Case cases[] = {
        {"digest", [](UpdateArtifact& a) { a.expectedSHA256 = digestB; }, false},
        {"absent digest", [](UpdateArtifact& a) { a.expectedSHA256.reset(); }, false},
        {"signature", [](UpdateArtifact& a) { a.sparkleArchiveSignature = "other"; }, false},
        {"DSA signature", [](UpdateArtifact& a) { a.sparkleArchiveDSASignature = "dsa"; }, false},
        {"length", [](UpdateArtifact& a) { a.sparkleArchiveLength = 11; }, false},
        {"version", [](UpdateArtifact& a) { a.version = "2.1"; }, false},
        {"build", [](UpdateArtifact& a) { a.build = "201"; }, false},
        {"notarization", [](UpdateArtifact& a) { a.notarizationStatus.reset(); }, false},
        {"assisted", [](UpdateArtifact& a) { a.requiresAssistedInstall = true; }, false},
        {"no version stated", [](UpdateArtifact& a) { a.version.reset(); }, true},
        {"no build stated", [](UpdateArtifact& a) { a.build.reset(); }, true},
        // Neither the location nor the checksum belongs to the offered fields.
        {"location", [](UpdateArtifact& a) { a.downloadURL = testURL("https://x.test/b"); }, true},
        {"checksum", [](UpdateArtifact& a) { a.publisherChecksum = "md5:1"; }, true},
    };
    for (const Case& c : cases) {
        auto changed = base;
        c.change(changed);
        EXPECT_EQ(matchesOfferedUpdate(changed, item), c.matches) << c.name;
    }

    // A stated version needs an offered one.
    auto withoutOfferedVersion = item;
    withoutOfferedVersion.latestVersion.reset();
    EXPECT_FALSE(matchesOfferedUpdate(base, withoutOfferedVersion));
}

TEST(AppInventoryItemArtifacts, MatchesOfferedUpdateAcceptsAnyFileForAnAssistedApplication) {
    const auto automatic = artifact(Arch::arm64, "https://example.com/a.zip");
    auto assistedFile = automatic;
    assistedFile.requiresAssistedInstall = true;

    auto item = itemOffering(automatic, {automatic});
    item.requiresAssistedInstall = true;
    item.appLevelRequiresAssistedInstall = true;
    EXPECT_TRUE(matchesOfferedUpdate(automatic, item));
    EXPECT_TRUE(matchesOfferedUpdate(assistedFile, item));

    // The application needs assistance, yet the item's own flag says otherwise: nothing matches.
    item.requiresAssistedInstall = false;
    EXPECT_FALSE(matchesOfferedUpdate(automatic, item));

    // Without the application-level flag the item's own flag is the assisted one.
    item.appLevelRequiresAssistedInstall.reset();
    item.requiresAssistedInstall = true;
    EXPECT_TRUE(matchesOfferedUpdate(automatic, item));
}

TEST(AppInventoryItemArtifacts, ArtifactForDownloadURLNarrowsBySelectionThenByOffer) {
    const auto arm = artifact(Arch::arm64, "https://example.com/app.zip", digestB);
    const auto universal = artifact(Arch::universal, "https://example.com/app.zip", digestB);
    const auto universalMatching = artifact(Arch::universal, "https://example.com/app.zip");
    const auto elsewhere = artifact(Arch::universal, "https://example.com/other.zip");

    // The offer describes `universalMatching`; the first candidate is used when none matches.
    auto item = itemOffering(universalMatching, {elsewhere, arm, universal, universalMatching});
    EXPECT_EQ(item.artifactForDownloadURL(), universalMatching);
    item.expectedUpdateSHA256 = "c";
    EXPECT_EQ(item.artifactForDownloadURL(), arm);

    // A selection narrows to its architecture only when a candidate has it.
    item.selectedArtifactArchitecture = Arch::universal;
    EXPECT_EQ(item.artifactForDownloadURL(), universal);
    item.selectedArtifactArchitecture = Arch::x86_64;
    EXPECT_EQ(item.artifactForDownloadURL(), arm);

    item.updateDownloadURL = testURL("https://example.com/missing.zip");
    EXPECT_EQ(item.artifactForDownloadURL(), std::nullopt);
    item.updateDownloadURL.reset();
    EXPECT_EQ(item.artifactForDownloadURL(), std::nullopt);
}

struct ArchitectureCase {
    std::string_view name;
    std::optional<Arch> artifact;    // the artifact behind the offered download, if any
    std::optional<Arch> selection;   // selectedArtifactArchitecture
    bool downloaded;                 // downloadedUpdateURL present
    std::string_view downloadURL;    // empty: no offered download
    std::optional<Arch> offered;     // offeredUpdateArchitecture
    std::optional<Arch> payload;     // expectedPayloadArchitecture
    std::optional<Arch> fingerprint; // fingerprint's architecture
};

AppInventoryItem itemFor(const ArchitectureCase& c) {
    return makeTestItem([&](AppInventoryItem& item) {
        if (!c.downloadURL.empty()) {
            item.updateDownloadURL = testURL(c.downloadURL);
        }
        if (c.artifact) {
            item.availableUpdateArtifacts = {
                UpdateArtifact{.architecture = *c.artifact, .downloadURL = item.updateDownloadURL}};
        }
        item.selectedArtifactArchitecture = c.selection;
        if (c.downloaded) {
            item.downloadedUpdateURL = testURL("file:///tmp/staged/App.zip");
        }
    });
}

TEST(AppInventoryItemArtifacts, OfferedPayloadAndFingerprintArchitectures) {
    constexpr std::string_view plain = "https://example.com/App.zip";
    constexpr std::string_view armName = "https://example.com/App-arm64.zip";
    const ArchitectureCase cases[] = {
        {"no offer", std::nullopt, std::nullopt, false, "", std::nullopt, std::nullopt,
         std::nullopt},
        {"selection without an offer", std::nullopt, Arch::x86_64, false, "", std::nullopt,
         Arch::x86_64, std::nullopt},
        {"inferred from the file name", std::nullopt, std::nullopt, false, armName, Arch::arm64,
         Arch::arm64, Arch::arm64},
        {"nothing in the file name", std::nullopt, std::nullopt, false, plain, Arch::unspecified,
         Arch::unspecified, Arch::unspecified},
        {"selection over the file name", std::nullopt, Arch::universalX86_64, false, armName,
         Arch::x86_64, Arch::universal, Arch::x86_64},
        {"artifact", Arch::universalArm64, std::nullopt, false, plain, Arch::universalArm64,
         Arch::universal, Arch::universalArm64},
        {"artifact over selection", Arch::x86_64, Arch::arm64, false, plain, Arch::x86_64,
         Arch::x86_64, Arch::x86_64},
        {"unspecified artifact, selection", Arch::unspecified, Arch::universalArm64, false, plain,
         Arch::arm64, Arch::unspecified, Arch::arm64},
        {"unspecified artifact, universal selection", Arch::unspecified, Arch::universal, false,
         plain, Arch::universal, Arch::unspecified, Arch::universal},
        {"unspecified artifact alone", Arch::unspecified, std::nullopt, false, plain,
         Arch::unspecified, Arch::unspecified, Arch::unspecified},
        // Once downloaded, the selection made for the download counts.
        {"downloaded universal arm64", Arch::universal, Arch::universalArm64, true, plain,
         Arch::arm64, Arch::universal, Arch::universalArm64},
        {"downloaded, artifact differs", Arch::x86_64, Arch::arm64, true, plain, Arch::arm64,
         Arch::arm64, Arch::arm64},
        {"downloaded, unspecified selection", Arch::x86_64, Arch::unspecified, true, plain,
         Arch::x86_64, Arch::x86_64, Arch::unspecified},
        {"downloaded without selection", Arch::universalX86_64, std::nullopt, true, plain,
         Arch::universalX86_64, Arch::universal, Arch::universalX86_64},
    };
    for (const ArchitectureCase& c : cases) {
        const auto item = itemFor(c);
        EXPECT_EQ(item.offeredUpdateArchitecture(), c.offered) << c.name;
        EXPECT_EQ(item.expectedPayloadArchitecture(), c.payload) << c.name;
        EXPECT_EQ(item.updateArtifactFingerprint().architecture, c.fingerprint) << c.name;
    }
}

TEST(AppInventoryItemArtifacts, FingerprintTakesTheOfferFieldsAndTheArtifactsIdentity) {
    auto offered = artifact(Arch::arm64, "https://example.com/App-2.0.zip");
    offered.publisherChecksum = "md5:0123";
    offered.notarizationStatus = Notarization::notarized;
    auto item = itemOffering(offered, {offered});
    item.latestBuild = "200";
    item.sparkleArchiveSignature = "ed";
    item.sparkleArchiveDSASignature = "dsa";
    item.sparkleArchiveLength = 42;
    item.updateChannel = AppInventoryItem::UpdateChannel::sparkle;

    const UpdateArtifactFingerprint expected{
        .selectedArtifactID = offered.id(),
        .downloadURL = offered.downloadURL,
        .expectedSHA256 = digestA,
        .publisherChecksum = "md5:0123",
        .sparkleArchiveSignature = "ed",
        .sparkleArchiveDSASignature = "dsa",
        .sparkleArchiveLength = 42,
        .architecture = Arch::arm64,
        .version = "2.0",
        .build = "200",
        .requiresAssistedInstall = false,
        .notarizationStatus = Notarization::notarized,
        .updateChannel = "Sparkle",
    };
    EXPECT_EQ(item.updateArtifactFingerprint(), expected);

    // Without an artifact behind the download, there is no identifier and no checksum.
    item.availableUpdateArtifacts.clear();
    const auto fingerprint = item.updateArtifactFingerprint();
    EXPECT_EQ(fingerprint.selectedArtifactID, std::nullopt);
    EXPECT_EQ(fingerprint.publisherChecksum, std::nullopt);
    EXPECT_EQ(fingerprint.downloadURL, offered.downloadURL);

    // An item without an offer still has a fingerprint: its channel and nothing else.
    EXPECT_EQ(makeTestItem().updateArtifactFingerprint(),
              (UpdateArtifactFingerprint{.updateChannel = "Direct"}));
}

TEST(AppInventoryItemArtifacts, OfferedUpdateRunsOnThisMac) {
    struct Case {
        std::string_view name;
        std::string_view downloadURL;
        std::optional<Arch> selection;
        Host host;
        bool runs;
    };
    const Case cases[] = {
        {"no offer", "", std::nullopt, Host::arm64, false},
        {"arm64 on arm64", "https://x.test/App-arm64.zip", std::nullopt, Host::arm64, true},
        {"arm64 on Intel", "https://x.test/App-arm64.zip", std::nullopt, Host::x86_64, false},
        {"Intel on Intel", "https://x.test/App-x86_64.zip", std::nullopt, Host::x86_64, true},
        {"universal on unknown", "https://x.test/App-universal.zip", std::nullopt, Host::unknown,
         false},
        {"universal on arm64", "https://x.test/App-universal.zip", std::nullopt, Host::arm64, true},
        {"unspecified over https", "https://x.test/App.zip", std::nullopt, Host::unknown, true},
        {"unspecified over http", "http://x.test/App.zip", std::nullopt, Host::arm64, false},
        {"selection for Intel on Intel", "https://x.test/App.zip", Arch::universalX86_64,
         Host::x86_64, true},
        {"selection for Apple silicon on Intel", "https://x.test/App.zip", Arch::universalArm64,
         Host::x86_64, false},
    };
    for (const Case& c : cases) {
        const auto item = makeTestItem([&](AppInventoryItem& i) {
            if (!c.downloadURL.empty()) {
                i.updateDownloadURL = testURL(c.downloadURL);
            }
            i.selectedArtifactArchitecture = c.selection;
        });
        EXPECT_EQ(item.offeredUpdateRunsOnThisMac(environmentOn(c.host)), c.runs) << c.name;
    }
}

TEST(AppInventoryItemArtifacts, UnspecifiedOfferRunsOnlyWhenItsArtifactIsUsable) {
    auto offered = artifact(Arch::unspecified, "https://example.com/App.zip");
    auto item = itemOffering(offered, {offered});
    EXPECT_TRUE(item.offeredUpdateRunsOnThisMac(environmentOn(Host::arm64)));

    // Listed for information only: the offer cannot be used however it is reached.
    item.availableUpdateArtifacts.front().disposition = Disposition::informational;
    EXPECT_FALSE(item.offeredUpdateRunsOnThisMac(environmentOn(Host::arm64)));
}

TEST(AppInventoryItemArtifacts, SelectionFailsInOrderAndLeavesTheItemAlone) {
    auto unavailable = artifact(Arch::universal, "https://example.com/info.zip");
    unavailable.disposition = Disposition::informational;
    const auto universal = artifact(Arch::universal, "https://example.com/universal.zip");
    const auto insecure = artifact(Arch::unspecified, "http://example.com/App.zip");
    const auto armOnly = artifact(Arch::universalArm64, "https://example.com/arm.zip");
    const auto item = itemOffering(universal, {unavailable, universal, insecure, armOnly});
    const auto before = item;

    struct Case {
        std::string id;
        Host host;
        SelectionKind kind;
        std::string_view message;
    };
    const Case cases[] = {
        {"not an identifier", Host::arm64, SelectionKind::unknownArtifact,
         "That installer is no longer available. Refresh the application and try again."},
        {unavailable.id(), Host::unknown, SelectionKind::unavailableArtifact,
         "That installer does not have enough verification evidence to be selected."},
        {universal.id(), Host::unknown, SelectionKind::incompatibleArtifact,
         "That installer is not compatible with this Mac."},
        {armOnly.id(), Host::x86_64, SelectionKind::incompatibleArtifact,
         "That installer is not compatible with this Mac."},
        {insecure.id(), Host::arm64, SelectionKind::unverifiableArtifactArchitecture,
         "That installer cannot be downloaded securely for an install-time compatibility check."},
    };
    for (const Case& c : cases) {
        try {
            (void)item.selectUpdateArtifact(c.id, c.host, environmentOn(c.host));
            ADD_FAILURE() << "picking " << c.id << " succeeded";
        } catch (const UpdateArtifactSelectionError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.id;
            EXPECT_EQ(std::string_view(error.what()), c.message) << c.id;
        }
    }
    EXPECT_EQ(item, before);

    try {
        (void)makeTestItem().selectUpdateArtifact("", Host::arm64, environmentOn(Host::arm64));
        ADD_FAILURE() << "picking from an empty list succeeded";
    } catch (const UpdateArtifactSelectionError& error) {
        EXPECT_EQ(error.kind(), SelectionKind::unknownArtifact);
    }
}

TEST(AppInventoryItemArtifacts, SelectionCopiesTheOfferFieldsOfThePickedFile) {
    const auto current = artifact(Arch::universal, "https://example.com/App-2.0.zip");
    auto picked = artifact(Arch::arm64, "https://example.com/App-2.1-arm64.zip", digestB);
    picked.sparkleArchiveSignature = "ed";
    picked.sparkleArchiveLength = 7;
    picked.version = "2.1";
    picked.build = "210";
    picked.notarizationStatus = Notarization::unverified;
    picked.publisherChecksum = "md5:99";
    picked.vendorArchiveSignature = "vendor";
    auto item = withDownload(itemOffering(current, {current, picked}));
    item.latestBuild = "200";
    item.sparkleArchiveDSASignature = "dsa from the old offer";

    const auto changed =
        item.selectUpdateArtifact(picked.id(), Host::arm64, environmentOn(Host::arm64));
    EXPECT_EQ(changed.updateDownloadURL, picked.downloadURL);
    EXPECT_EQ(changed.expectedUpdateSHA256, digestB);
    EXPECT_EQ(changed.sparkleArchiveSignature, "ed");
    EXPECT_EQ(changed.sparkleArchiveDSASignature, std::nullopt);
    EXPECT_EQ(changed.sparkleArchiveLength, 7);
    EXPECT_EQ(changed.latestVersion, "2.1");
    EXPECT_EQ(changed.latestBuild, "210");
    EXPECT_EQ(changed.updateArtifactNotarizationStatus, Notarization::unverified);
    EXPECT_EQ(changed.selectedArtifactArchitecture, Arch::arm64);
    EXPECT_EQ(changed.appLevelRequiresAssistedInstall, false);
    EXPECT_FALSE(changed.requiresAssistedInstall);
    EXPECT_EQ(changed.availableUpdateArtifacts, item.availableUpdateArtifacts);
    EXPECT_EQ(changed.artifactForDownloadURL(), picked);
    // Another file: the download made for the old one is forgotten.
    EXPECT_EQ(changed.downloadedUpdateURL, std::nullopt);
    EXPECT_EQ(changed.updateDownloadedAt, std::nullopt);
    EXPECT_EQ(changed.updateDownloadError, std::nullopt);

    // A file without a version or build leaves the offered ones.
    auto unversioned = picked;
    unversioned.version.reset();
    unversioned.build.reset();
    item.availableUpdateArtifacts.push_back(unversioned);
    const auto kept =
        item.selectUpdateArtifact(unversioned.id(), Host::arm64, environmentOn(Host::arm64));
    EXPECT_EQ(kept.latestVersion, "2.0");
    EXPECT_EQ(kept.latestBuild, "200");
}

TEST(AppInventoryItemArtifacts, SelectionKeepsTheDownloadOnlyWhileTheFingerprintHolds) {
    const auto offered = artifact(Arch::universal, "https://example.com/App-2.0.zip");
    auto sameButNotarized = offered;
    sameButNotarized.notarizationStatus = Notarization::notarized;
    const auto item = withDownload(itemOffering(offered, {offered, sameButNotarized}));
    ASSERT_EQ(item.artifactForDownloadURL(), offered);

    const auto env = environmentOn(Host::arm64);
    const auto again = item.selectUpdateArtifact(offered.id(), Host::arm64, env);
    EXPECT_EQ(again.downloadedUpdateURL, item.downloadedUpdateURL);
    EXPECT_EQ(again.updateDownloadError, item.updateDownloadError);
    EXPECT_EQ(again.updateArtifactFingerprint(), item.updateArtifactFingerprint());

    const auto notarized = item.selectUpdateArtifact(sameButNotarized.id(), Host::arm64, env);
    EXPECT_EQ(notarized.downloadedUpdateURL, std::nullopt);
    EXPECT_EQ(notarized.updateDownloadedAt, std::nullopt);
    EXPECT_EQ(notarized.updateDownloadError, std::nullopt);
}

TEST(AppInventoryItemArtifacts, PickedFileMovesInFrontOfItsSiblings) {
    auto first = artifact(Arch::arm64, "https://example.com/App.zip");
    auto second = first;
    second.publisherChecksum = "md5:2";
    auto third = first;
    third.publisherChecksum = "md5:3";
    const auto other = artifact(Arch::universal, "https://example.com/App-universal.zip");
    const auto item = itemOffering(first, {other, first, second, third});
    ASSERT_EQ(item.artifactForDownloadURL(), first);

    const auto changed =
        item.selectUpdateArtifact(third.id(), Host::arm64, environmentOn(Host::arm64));
    EXPECT_EQ(changed.availableUpdateArtifacts, (std::vector{other, third, first, second}));
    EXPECT_EQ(changed.artifactForDownloadURL(), third);

    // A file without siblings stays where it is.
    const auto lone =
        item.selectUpdateArtifact(other.id(), Host::arm64, environmentOn(Host::arm64));
    EXPECT_EQ(lone.availableUpdateArtifacts, item.availableUpdateArtifacts);
}

TEST(AppInventoryItemArtifacts, SelectionKeepsAnApplicationsAssistedInstall) {
    const auto picked = artifact(Arch::universal, "https://example.com/App.zip");
    auto item = itemOffering(picked, {picked});
    item.requiresAssistedInstall = true;
    ASSERT_FALSE(item.appLevelRequiresAssistedInstall.has_value());

    const auto changed =
        item.selectUpdateArtifact(picked.id(), Host::arm64, environmentOn(Host::arm64));
    EXPECT_TRUE(changed.requiresAssistedInstall);
    EXPECT_EQ(changed.appLevelRequiresAssistedInstall, true);

    // A file that needs assistance makes the item need it, not the application.
    auto assistedFile = picked;
    assistedFile.requiresAssistedInstall = true;
    auto plain = itemOffering(picked, {picked, assistedFile});
    const auto assisted =
        plain.selectUpdateArtifact(assistedFile.id(), Host::arm64, environmentOn(Host::arm64));
    EXPECT_TRUE(assisted.requiresAssistedInstall);
    EXPECT_EQ(assisted.appLevelRequiresAssistedInstall, false);
}

} // namespace
} // namespace veltrane
