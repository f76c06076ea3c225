#include "Veltrane/Model/UpdateEvidence.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Sources/SparkleUpdateCheckResult.h"
#include "Veltrane/Sources/UserUpdateSourceCheckResult.h"
#include "Veltrane/Vendors/Adobe/AdobeCreativeCloudUpdateResult.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftUpdateCheckResult.h"

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using Authority = UpdateEvidence::Authority;
using Channel = AppInventoryItem::UpdateChannel;
using Claim = UpdateEvidence::Claim;
using Ownership = UpdateEvidence::SourceOwnership;
using Reason = UpdateEvidence::ReasonCode;
using Status = AppInventoryItem::UpdateStatus;

const InstalledApplicationIdentity exampleIdentity{.bundleIdentifier = "com.example.app",
                                                   .source = "direct",
                                                   .teamIdentifier = "ABCDE12345",
                                                   .appcastURL = std::nullopt};

AppInventoryItem makeItem() {
    AppInventoryItem item;
    item.id = "/Applications/Example.app";
    item.path = "/Applications/Example.app";
    item.name = "Example";
    item.bundleIdentifier = "com.example.app";
    item.version = " 1.0 ";
    item.build = "100\n";
    item.architectures = {"arm64", "arm64e"};
    item.updateChannel = Channel::direct;
    item.updateStatus = Status::current;
    return item;
}

InstalledArtifact artifactOf(const AppInventoryItem& item) {
    return InstalledArtifact::fromItem(item, exampleIdentity);
}

// Usable evidence about the example item's installed copy.
UpdateEvidence evidence(std::string sourceID, Authority authority, Claim claim,
                        std::optional<std::string> latestVersion) {
    UpdateEvidence result;
    result.artifactID = "/Applications/Example.app";
    result.sourceID = std::move(sourceID);
    result.authority = authority;
    result.claim = claim;
    result.latestVersion = std::move(latestVersion);
    return result;
}

std::string selectedSource(const UpdateDecision& decision) {
    return decision.selectedEvidence ? decision.selectedEvidence->sourceID : "none";
}

TEST(UpdateEvidenceArchitecture, NamesFoldToTheHostSpellings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  APPLE SILICON \n", "arm64"},
        {"arm64e", "arm64"},
        {"AArch64", "arm64"},
        {"AMD64", "x86_64"},
        {"Intel 64-bit", "x86_64"},
        {"x86 64", "x86_64"},
        {"x86-64", "x86_64"},
        {" Intel", "x86_64"},
        {"x64", "x86_64"},
        {"PowerPC", "powerpc"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalizedArchitectureName(input), expected) << input;
    }
}

TEST(InstalledArtifact, NormalisesArchitecturesAndTrimsVersions) {
    const auto artifact = InstalledArtifact::fromValues(
        "id", "/path", exampleIdentity,
        std::vector<std::string>{"Apple Silicon", "arm64e", " ", "Intel"}, "\t2.0 ", " ");
    EXPECT_EQ(artifact.architectures, (std::set<std::string>{"arm64", "x86_64"}));
    EXPECT_EQ(artifact.installedVersion, "2.0");
    EXPECT_EQ(artifact.installedBuild, "");
    EXPECT_EQ(artifact.applicationIdentity, exampleIdentity);

    const auto fromItem = artifactOf(makeItem());
    EXPECT_EQ(fromItem.id, "/Applications/Example.app");
    EXPECT_EQ(fromItem.path, "/Applications/Example.app");
    EXPECT_EQ(fromItem.architectures, std::set<std::string>{"arm64"});
    EXPECT_EQ(fromItem.installedVersion, "1.0");
    EXPECT_EQ(fromItem.installedBuild, "100");
}

TEST(UpdateEvidenceEnumerations, IntegerRawValuesRankAndRejectOutOfRange) {
    EXPECT_EQ(toRawValue(Claim::updateAvailable), 2);
    EXPECT_EQ(toRawValue(Authority::localAuthority), 3);
    EXPECT_EQ(enumFromRawValue<Authority>(std::int64_t{2}), Authority::ownedSource);
    EXPECT_EQ(enumFromRawValue<Ownership>(std::int64_t{1}), Ownership::reviewedIdentity);
    EXPECT_EQ(enumFromRawValue<UpdateEvidence::UpdateAuthority>(std::int64_t{0}),
              UpdateEvidence::UpdateAuthority::none);
    EXPECT_FALSE(enumFromRawValue<Claim>(std::int64_t{3}).has_value());
    EXPECT_FALSE(enumFromRawValue<Authority>(std::int64_t{-1}).has_value());
    EXPECT_FALSE(enumFromRawValue<Ownership>(std::int64_t{3}).has_value());

    EXPECT_EQ(toRawValue(Reason::catalogVersionEquivalence), "catalogVersionEquivalence");
    EXPECT_EQ(enumFromRawValue<Reason>(std::string_view("sourceFailure")), Reason::sourceFailure);
    EXPECT_FALSE(enumFromRawValue<Reason>(std::string_view("SourceFailure")).has_value());

    EXPECT_EQ(weight(Authority::discovery), 0);
    EXPECT_EQ(weight(Authority::reviewedSource), weight(Authority::ownedSource));
    EXPECT_EQ(weight(Authority::localAuthority), 2);
}

TEST(UpdateEvidenceEnumerations, ClaimOfEveryUpdateStatus) {
    const std::vector<std::pair<Status, Claim>> cases = {
        {Status::current, Claim::current},
        {Status::installed, Claim::current},
        {Status::installerOpened, Claim::current},
        {Status::updateAvailable, Claim::updateAvailable},
        {Status::downloaded, Claim::updateAvailable},
        {Status::requiresAdministrator, Claim::updateAvailable},
        {Status::unknown, Claim::unknown},
        {Status::appStoreManaged, Claim::unknown},
        {Status::systemManaged, Claim::unknown},
        {Status::selfManaged, Claim::unknown},
        {Status::unsupported, Claim::unknown},
        {Status::discontinued, Claim::unknown},
        {Status::sourceConflict, Claim::unknown},
    };
    for (const auto& [status, claim] : cases) {
        EXPECT_EQ(claimForUpdateStatus(status), claim) << toRawValue(status);
    }
}

TEST(UpdateEvidenceRecords, EveryFieldCountsInEqualityAndHash) {
    const auto item = makeItem();
    auto base = UpdateEvidence::fromExistingItem(item, exampleIdentity);
    base.latestVersion = "2.0";
    using E = UpdateEvidence;
    testing::expectEveryFieldCounts<E>(
        base,
        {[](E& e) { e.artifactID = "other"; }, [](E& e) { e.sourceID = "other"; },
         [](E& e) { e.authority = Authority::localAuthority; },
         [](E& e) { e.claim = Claim::updateAvailable; },
         [](E& e) { e.updateStatus = Status::downloaded; }, [](E& e) { e.latestVersion.reset(); },
         [](E& e) { e.latestBuild = "7"; }, [](E& e) { e.checkedAt = fromReferenceSeconds(5); },
         [](E& e) { e.isPlatformCompatible = false; }, [](E& e) { e.errorDescription = "failed"; },
         [](E& e) { e.installedArtifact->installedBuild = "101"; },
         [](E& e) { e.versionEvidence.receiptVersion = "2.0"; },
         [](E& e) { e.sourceOwnership = Ownership::confirmed; },
         [](E& e) { e.updateAuthority = UpdateEvidence::UpdateAuthority::automatic; },
         [](E& e) { e.proposedUpdateChannel.reset(); },
         [](E& e) { e.compatibleArchitectures = {"arm64"}; },
         [](E& e) { e.reasonCode = Reason::ambiguousVersion; }});

    const UpdateDecision decision{.selectedEvidence = base};
    using D = UpdateDecision;
    testing::expectEveryFieldCounts<D>(decision, {[](D& d) { d.selectedEvidence.reset(); },
                                                  [&](D& d) { d.sourceOwnershipEvidence = base; },
                                                  [](D& d) { d.hasConflictingClaims = true; }});
}

TEST(UpdateEvidenceAuthority, StoredStateOfEachChannel) {
    struct Case {
        Channel channel;
        bool confirmsCask;
        bool checked;
        Authority expected;
    };
    const std::vector<Case> cases = {
        {Channel::appStore, false, false, Authority::localAuthority},
        {Channel::system, false, false, Authority::localAuthority},
        {Channel::homebrewCask, false, false, Authority::discovery},
        {Channel::homebrewCask, true, false, Authority::ownedSource},
        {Channel::go, false, true, Authority::discovery},
        {Channel::unknown, false, true, Authority::discovery},
        {Channel::trackedSource, false, false, Authority::reviewedSource},
        {Channel::direct, true, true, Authority::reviewedSource},
        {Channel::cargo, false, false, Authority::ownedSource},
        {Channel::sparkle, false, false, Authority::ownedSource},
        {Channel::microsoftTeams, false, false, Authority::reviewedSource},
        {Channel::microsoftTeams, true, false, Authority::ownedSource},
        {Channel::microsoftTeams, false, true, Authority::localAuthority},
        {Channel::dockerDesktop, true, true, Authority::localAuthority},
        {Channel::microsoftAutoUpdate, false, false, Authority::reviewedSource},
        {Channel::microsoftAutoUpdate, false, true, Authority::localAuthority},
    };
    for (const auto& testCase : cases) {
        auto item = makeItem();
        item.updateChannel = testCase.channel;
        item.confirmsHomebrewCaskInstallation = testCase.confirmsCask;
        if (testCase.checked) {
            item.updateCheckedAt = fromReferenceSeconds(1000);
        }
        EXPECT_EQ(UpdateEvidence::existingItemAuthority(item), testCase.expected)
            << toRawValue(testCase.channel) << " cask " << testCase.confirmsCask << " checked "
            << testCase.checked;
    }
}

TEST(UpdateEvidenceAuthority, CreativeCloudDesktopOwnsItsSourceOnlyWhenProvedGenuine) {
    // Without the publisher's team configured in the build, no copy is proved genuine.
    auto item = makeItem();
    item.bundleIdentifier = "COM.ADOBE.ACC.ADOBECREATIVECLOUD";
    item.teamIdentifier = "ABCDE12345";
    item.signingStatus = AppInventoryItem::SigningStatus::managed;
    item.updateChannel = Channel::unknown;
    EXPECT_EQ(UpdateEvidence::existingItemAuthority(item), Authority::discovery);

    auto invalid = item;
    invalid.signingStatus = AppInventoryItem::SigningStatus::invalid;
    EXPECT_EQ(UpdateEvidence::existingItemAuthority(invalid), Authority::discovery);

    auto otherTeam = item;
    otherTeam.teamIdentifier = "ABCDE12345";
    EXPECT_EQ(UpdateEvidence::existingItemAuthority(otherTeam), Authority::discovery);
}

TEST(UpdateEvidenceBuilders, ExistingItemSpeaksWithItsStoredState) {
    auto item = makeItem();
    item.updateChannel = Channel::microsoftTeams;
    item.updateStatus = Status::downloaded;
    item.latestVersion = " 2.0 ";
    item.latestBuild = "  ";

    auto evidence = UpdateEvidence::fromExistingItem(item, exampleIdentity);
    EXPECT_EQ(evidence.artifactID, item.id);
    EXPECT_EQ(evidence.sourceID, "existing:Microsoft Teams AutoUpdate");
    EXPECT_EQ(evidence.authority, Authority::reviewedSource);
    EXPECT_EQ(evidence.sourceOwnership, Ownership::reviewedIdentity);
    EXPECT_EQ(evidence.updateStatus, Status::downloaded);
    EXPECT_EQ(evidence.claim, Claim::updateAvailable);
    EXPECT_EQ(evidence.latestVersion, "2.0");
    EXPECT_FALSE(evidence.latestBuild.has_value());
    EXPECT_EQ(evidence.versionEvidence,
              (UpdateVersionEvidence{.marketingVersion = "2.0", .applicationBuild = std::nullopt}));
    EXPECT_FALSE(evidence.checkedAt.has_value());
    EXPECT_FALSE(evidence.errorDescription.has_value());
    EXPECT_EQ(evidence.installedArtifact, artifactOf(item));
    EXPECT_TRUE(evidence.isPlatformCompatible);
    EXPECT_EQ(evidence.updateAuthority, UpdateEvidence::UpdateAuthority::none);
    EXPECT_EQ(evidence.proposedUpdateChannel, Channel::microsoftTeams);
    EXPECT_TRUE(evidence.compatibleArchitectures.empty());
    EXPECT_EQ(evidence.reasonCode, Reason::adapterClaim);

    item.updateCheckedAt = fromReferenceSeconds(2000);
    evidence = UpdateEvidence::fromExistingItem(item, exampleIdentity);
    EXPECT_EQ(evidence.authority, Authority::localAuthority);
    EXPECT_EQ(evidence.sourceOwnership, Ownership::confirmed);
    EXPECT_EQ(evidence.checkedAt, fromReferenceSeconds(2000));

    item.updateChannel = Channel::go;
    EXPECT_EQ(UpdateEvidence::fromExistingItem(item, exampleIdentity).sourceOwnership,
              Ownership::discovery);
}

TEST(UpdateEvidenceBuilders, CreativeCloudClaimComparesVersionsThenBuilds) {
    struct Case {
        std::string sapCode;
        std::string installedVersion, installedBuild, availableVersion, availableBuild;
        Claim claim;
        Authority authority;
    };
    const std::vector<Case> cases = {
        {"PHSP", "25.1", "1", "25.1", "2", Claim::updateAvailable, Authority::localAuthority},
        {"PHSP", "25.1", "1", "25.1", "1", Claim::current, Authority::localAuthority},
        {"CreativeCloud", "6.0", "9", "6.1", "1", Claim::updateAvailable, Authority::ownedSource},
        {"ILST", "28.0", "5", "27.9", "9", Claim::current, Authority::localAuthority},
        {"creativecloud", "6.0", "9", "6.0", "8", Claim::current, Authority::localAuthority},
    };
    const auto item = makeItem();
    for (const auto& testCase : cases) {
        const AdobeCreativeCloudUpdateResult result{.applicationID = item.id,
                                                    .sapCode = testCase.sapCode,
                                                    .installedVersion = testCase.installedVersion,
                                                    .installedBuild = testCase.installedBuild,
                                                    .availableVersion = testCase.availableVersion,
                                                    .availableBuild = testCase.availableBuild,
                                                    .checkedAt = fromReferenceSeconds(300),
                                                    .requiresCatalogRefresh = true};
        const auto evidence = UpdateEvidence::fromAdobeCreativeCloud(item, exampleIdentity, result);
        SCOPED_TRACE(testCase.sapCode + " " + testCase.availableVersion);
        EXPECT_EQ(evidence.claim, testCase.claim);
        EXPECT_EQ(evidence.updateStatus, testCase.claim == Claim::updateAvailable
                                             ? Status::updateAvailable
                                             : Status::current);
        EXPECT_EQ(evidence.authority, testCase.authority);
        EXPECT_EQ(evidence.sourceID, "adobe-creative-cloud:" + testCase.sapCode);
        EXPECT_EQ(evidence.latestVersion, testCase.availableVersion);
        EXPECT_EQ(evidence.latestBuild, testCase.availableBuild);
        EXPECT_EQ(evidence.checkedAt, fromReferenceSeconds(300));
        EXPECT_EQ(evidence.sourceOwnership, Ownership::confirmed);
        EXPECT_EQ(evidence.proposedUpdateChannel, Channel::adobeRemoteUpdateManager);
    }
}

TEST(UpdateEvidenceBuilders, UserSourceFailureIsJudgedBeforeTrimming) {
    const auto item = makeItem();
    UserUpdateSourceCheckResult result{.record = {.applicationID = item.id,
                                                  .bundleIdentifier = item.bundleIdentifier,
                                                  .kind = UserUpdateSourceKind::githubReleases,
                                                  .value = "example/app"},
                                       .latestVersion = "",
                                       .checkedAt = fromReferenceSeconds(400),
                                       .errorDescription = "   "};
    auto evidence =
        UpdateEvidence::fromUserUpdateSource(item, exampleIdentity, result, Status::unknown);
    EXPECT_EQ(evidence.sourceID, "tracked:github_releases:example/app");
    EXPECT_EQ(evidence.reasonCode, Reason::sourceFailure);
    EXPECT_FALSE(evidence.errorDescription.has_value());
    EXPECT_FALSE(evidence.latestVersion.has_value());
    EXPECT_EQ(evidence.authority, Authority::reviewedSource);
    EXPECT_EQ(evidence.sourceOwnership, Ownership::reviewedIdentity);
    EXPECT_EQ(evidence.proposedUpdateChannel, Channel::trackedSource);

    result.errorDescription.reset();
    result.latestVersion = "2.0 ";
    result.latestBuild = " 200";
    result.record.kind = UserUpdateSourceKind::homebrewCask;
    result.record.value = "example";
    evidence = UpdateEvidence::fromUserUpdateSource(item, exampleIdentity, result,
                                                    Status::updateAvailable);
    EXPECT_EQ(evidence.sourceID, "tracked:homebrew_cask:example");
    EXPECT_EQ(evidence.reasonCode, Reason::reviewedDiscovery);
    EXPECT_EQ(evidence.claim, Claim::updateAvailable);
    EXPECT_EQ(evidence.latestVersion, "2.0");
    EXPECT_EQ(evidence.latestBuild, "200");
    EXPECT_EQ(evidence.checkedAt, fromReferenceSeconds(400));
}

TEST(UpdateEvidenceBuilders, SparkleCheckNamesItsFeedAndProposedRoute) {
    auto item = makeItem();
    SparkleUpdateCheckResult result{.latestVersion = "3.0",
                                    .latestBuild = "300",
                                    .feedFormat = ApplicationUpdateFeedFormat::sparkleAppcast,
                                    .checkedAt = fromReferenceSeconds(500)};
    auto evidence =
        UpdateEvidence::fromSparkleCheck(item, exampleIdentity, result, Status::updateAvailable);
    EXPECT_EQ(evidence.sourceID, "sparkle:embedded");
    EXPECT_EQ(evidence.authority, Authority::ownedSource);
    EXPECT_EQ(evidence.sourceOwnership, Ownership::confirmed);
    EXPECT_EQ(evidence.proposedUpdateChannel, Channel::sparkle);
    EXPECT_EQ(evidence.reasonCode, Reason::adapterClaim);
    EXPECT_EQ(evidence.latestBuild, "300");
    EXPECT_EQ(evidence.versionEvidence.applicationBuild, "300");

    item.appcastURL = URL::fromString("https://example.com/appcast.xml");
    result.feedFormat = ApplicationUpdateFeedFormat::softwareUpdatePropertyList;
    result.errorDescription = " No appcast items found\n";
    evidence = UpdateEvidence::fromSparkleCheck(item, exampleIdentity, result, Status::unknown);
    EXPECT_EQ(evidence.sourceID, "sparkle:https://example.com/appcast.xml");
    EXPECT_EQ(evidence.proposedUpdateChannel, Channel::direct);
    EXPECT_EQ(evidence.errorDescription, "No appcast items found");
    EXPECT_EQ(evidence.reasonCode, Reason::sourceFailure);

    result.feedFormat = ApplicationUpdateFeedFormat::omniSoftwareUpdateAppcast;
    EXPECT_EQ(UpdateEvidence::fromSparkleCheck(item, exampleIdentity, result, Status::unknown)
                  .proposedUpdateChannel,
              Channel::direct);
}

TEST(UpdateEvidenceBuilders, MicrosoftCheckWithAndWithoutPublishedSource) {
    const auto item = makeItem();
    MicrosoftUpdateCheckResult result{.applicationID = "MSWD2019",
                                      .latestVersion = "16.90",
                                      .latestBuild = "16.90.24121212",
                                      .checkedAt = fromReferenceSeconds(600)};
    auto evidence =
        UpdateEvidence::fromMicrosoftCheck(item, exampleIdentity, result, Status::current);
    EXPECT_EQ(evidence.sourceID, "microsoft-auto-update:MSWD2019");
    EXPECT_EQ(evidence.authority, Authority::localAuthority);
    EXPECT_EQ(evidence.claim, Claim::current);
    EXPECT_EQ(evidence.proposedUpdateChannel, Channel::microsoftAutoUpdate);
    EXPECT_EQ(evidence.sourceOwnership, Ownership::confirmed);

    result.sourceURL = URL::fromString("https://example.com/office/channel.json");
    evidence = UpdateEvidence::fromMicrosoftCheck(item, exampleIdentity, result, Status::current);
    EXPECT_EQ(evidence.sourceID, "microsoft-publisher:https://example.com/office/channel.json");
    EXPECT_EQ(evidence.authority, Authority::ownedSource);
}

TEST(UpdateEvidenceDecision, LeavesOutEvidenceAboutOtherCopiesAndArchitectures) {
    const auto item = makeItem();
    const auto artifact = artifactOf(item);

    auto otherArtifact = evidence("other-id", Authority::localAuthority, Claim::current, "9.0");
    otherArtifact.artifactID = "/Applications/Other.app";
    auto incompatible = evidence("incompatible", Authority::localAuthority, Claim::current, "9.0");
    incompatible.isPlatformCompatible = false;
    auto otherCopy = evidence("other-copy", Authority::localAuthority, Claim::current, "9.0");
    otherCopy.installedArtifact = artifact;
    otherCopy.installedArtifact->installedVersion = "0.9";
    auto intelOnly = evidence("intel-only", Authority::localAuthority, Claim::current, "9.0");
    intelOnly.compatibleArchitectures = {"x86_64"};

    const auto nothing =
        UpdateEvidence::group(artifact, {otherArtifact, incompatible, otherCopy, intelOnly});
    EXPECT_EQ(nothing, UpdateDecision{});
    EXPECT_EQ(UpdateEvidence::group(artifact, {}), UpdateDecision{});

    auto sameCopy = evidence("same-copy", Authority::discovery, Claim::current, "1.0");
    sameCopy.installedArtifact = artifact;
    auto universal = evidence("universal", Authority::discovery, Claim::current, "1.0");
    universal.compatibleArchitectures = {"arm64", "x86_64"};
    for (const auto& kept : {sameCopy, universal}) {
        EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {intelOnly, kept})),
                  kept.sourceID);
    }

    auto noArchitectures = artifact;
    noArchitectures.architectures.clear();
    EXPECT_EQ(selectedSource(UpdateEvidence::group(noArchitectures, {intelOnly})), "intel-only");
}

TEST(UpdateEvidenceDecision, ReviewedAgainstOwnedSource) {
    const auto artifact = artifactOf(makeItem());
    const auto reviewed =
        evidence("tracked:reviewed", Authority::reviewedSource, Claim::updateAvailable, "2.0");
    auto owned = evidence("sparkle:owned", Authority::ownedSource, Claim::current, "1.9");

    // The newer offer wins between sources of equal weight...
    EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {owned, reviewed})),
              "tracked:reviewed");
    owned.claim = Claim::updateAvailable;
    owned.updateAuthority = UpdateEvidence::UpdateAuthority::automatic;
    EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {owned, reviewed})),
              "tracked:reviewed");
    // ...unless the owned source claims an update it does not install on its own.
    owned.updateAuthority = UpdateEvidence::UpdateAuthority::none;
    EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {reviewed, owned})), "sparkle:owned");

    // Equal versions: the owned source ranks higher; builds play no part here.
    auto sameVersion = reviewed;
    sameVersion.latestBuild = "999";
    auto ownedCurrent = evidence("sparkle:owned", Authority::ownedSource, Claim::current, "2.0");
    EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {sameVersion, ownedCurrent})),
              "sparkle:owned");
}

TEST(UpdateEvidenceDecision, ConflictingClaims) {
    const auto artifact = artifactOf(makeItem());
    const auto owned =
        evidence("sparkle:owned", Authority::ownedSource, Claim::updateAvailable, "2.0");

    const auto local =
        evidence("existing:App Store", Authority::localAuthority, Claim::current, "1.0");
    auto decision = UpdateEvidence::group(artifact, {owned, local});
    EXPECT_EQ(selectedSource(decision), "existing:App Store");
    EXPECT_TRUE(decision.hasConflictingClaims);

    auto reviewed = evidence("tracked:reviewed", Authority::reviewedSource, Claim::current, "1.0");
    decision = UpdateEvidence::group(artifact, {reviewed, owned});
    EXPECT_EQ(selectedSource(decision), "sparkle:owned");
    EXPECT_FALSE(decision.hasConflictingClaims);

    reviewed.latestVersion = "2.0";
    decision = UpdateEvidence::group(artifact, {reviewed, owned});
    EXPECT_EQ(selectedSource(decision), "sparkle:owned");
    EXPECT_TRUE(decision.hasConflictingClaims);

    // Failed or unknown evidence never takes part in a conflict.
    auto failed = local;
    failed.errorDescription = "offline";
    auto unknown = evidence("unknown", Authority::localAuthority, Claim::unknown, "3.0");
    EXPECT_FALSE(UpdateEvidence::group(artifact, {owned, failed, unknown}).hasConflictingClaims);

    EXPECT_TRUE(UpdateEvidence::claimsConflict({owned, local}, std::nullopt));
}

TEST(UpdateEvidenceDecision, FailedEvidenceIsChosenOnlyWhenNothingElseExists) {
    const auto artifact = artifactOf(makeItem());
    auto discovery = evidence("discovery", Authority::discovery, Claim::updateAvailable, "5.0");
    discovery.errorDescription = "failed";
    auto olderLocal =
        evidence("local-old", Authority::localAuthority, Claim::updateAvailable, "1.5");
    olderLocal.errorDescription = "failed";
    auto newerLocal = evidence("local-new", Authority::localAuthority, Claim::current, "1.6");
    newerLocal.errorDescription = "failed";

    auto decision = UpdateEvidence::group(artifact, {discovery, olderLocal, newerLocal});
    EXPECT_EQ(selectedSource(decision), "local-new");
    EXPECT_FALSE(decision.hasConflictingClaims);

    // Evidence without an error but with an unknown claim ranks above every failure.
    const auto unknown = evidence("unknown", Authority::discovery, Claim::unknown, std::nullopt);
    EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {newerLocal, unknown})), "unknown");
}

TEST(UpdateEvidenceDecision, TieBreaksBetweenEvidenceOfOneAuthority) {
    const auto artifact = artifactOf(makeItem());
    const auto base = evidence("b", Authority::ownedSource, Claim::current, "2.0");
    struct Case {
        const char* name;
        std::function<void(UpdateEvidence&)> promote; // makes the second piece rank first
    };
    const std::vector<Case> cases = {
        {"newer build", [](UpdateEvidence& e) { e.latestBuild = "5"; }},
        {"catalog equivalence",
         [](UpdateEvidence& e) { e.reasonCode = Reason::catalogVersionEquivalence; }},
        {"ownership", [](UpdateEvidence& e) { e.sourceOwnership = Ownership::confirmed; }},
        {"update authority",
         [](UpdateEvidence& e) {
             e.updateAuthority = UpdateEvidence::UpdateAuthority::reviewFirst;
         }},
        {"checked at all", [](UpdateEvidence& e) { e.checkedAt = fromReferenceSeconds(-1e9); }},
        {"claim", [](UpdateEvidence& e) { e.claim = Claim::updateAvailable; }},
        {"natural source order", [](UpdateEvidence& e) { e.sourceID = "a10"; }},
    };
    for (const auto& testCase : cases) {
        auto first = base;
        first.sourceID = "b9";
        auto second = base;
        second.sourceID = "b10";
        testCase.promote(second);
        EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {first, second})), second.sourceID)
            << testCase.name;
    }

    // Without a difference the input order stands.
    const auto twin = base;
    EXPECT_FALSE(UpdateEvidence::selectionOrder(base, twin));
    EXPECT_FALSE(UpdateEvidence::selectionOrder(twin, base));

    // The natural order compares digit runs by value.
    auto nine = base;
    nine.sourceID = "source9";
    auto ten = base;
    ten.sourceID = "source10";
    EXPECT_EQ(selectedSource(UpdateEvidence::group(artifact, {ten, nine})), "source9");
}

TEST(UpdateEvidenceDecision, OwnershipEvidenceRanksByOwnershipThenAuthority) {
    const auto artifact = artifactOf(makeItem());
    auto local = evidence("local", Authority::localAuthority, Claim::current, "1.0");
    local.sourceOwnership = Ownership::reviewedIdentity;
    auto reviewed = evidence("reviewed", Authority::reviewedSource, Claim::updateAvailable, "2.0");
    reviewed.sourceOwnership = Ownership::confirmed;
    auto owned = reviewed;
    owned.sourceID = "owned";
    owned.authority = Authority::ownedSource;
    owned.errorDescription = "failed"; // failures still tell who owns the source

    auto decision = UpdateEvidence::group(artifact, {local, reviewed, owned});
    ASSERT_TRUE(decision.sourceOwnershipEvidence.has_value());
    EXPECT_EQ(decision.sourceOwnershipEvidence->sourceID, "owned");
    EXPECT_EQ(selectedSource(decision), "local");

    auto later = reviewed;
    later.sourceID = "later";
    later.checkedAt = fromReferenceSeconds(10);
    decision = UpdateEvidence::group(artifact, {reviewed, later});
    EXPECT_EQ(decision.sourceOwnershipEvidence->sourceID, "later");
}

} // namespace
} // namespace veltrane
