#include "Veltrane/Model/AppInventoryItem.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using testing::makeTestItem;
using testing::makeTestPackageRow;
using testing::TestPackageKind;
using testing::testURL;

// --- Enumerations ---

template <class E, class Table>
void expectEveryCaseRoundTrips(const Table& table, std::size_t expectedCount) {
    EXPECT_EQ(table.cases().size(), expectedCount);
    std::set<std::string_view> raws;
    for (const auto& [value, raw] : table.cases()) {
        EXPECT_EQ(toRawValue(value), raw);
        EXPECT_EQ(enumFromRawValue<E>(raw), value) << raw;
        raws.insert(raw);
    }
    EXPECT_EQ(raws.size(), expectedCount) << "raw values must be distinct";
}

TEST(AppInventoryItemTest, EveryEnumerationCaseRoundTripsThroughItsRawValue) {
    expectEveryCaseRoundTrips<Item::Source>(appInventoryItemSourceRawValues, 5);
    expectEveryCaseRoundTrips<Item::SigningStatus>(appInventoryItemSigningStatusRawValues, 5);
    expectEveryCaseRoundTrips<Item::UpdateChannel>(appInventoryItemUpdateChannelRawValues, 22);
    expectEveryCaseRoundTrips<Item::UpdateStatus>(appInventoryItemUpdateStatusRawValues, 13);
    expectEveryCaseRoundTrips<Item::ArtifactNotarizationStatus>(artifactNotarizationStatusRawValues,
                                                                4);
    expectEveryCaseRoundTrips<AppStoreVerificationIssue>(appStoreVerificationIssueRawValues, 5);
}

TEST(AppInventoryItemTest, StoredRawValuesAreTheDisplayNames) {
    // The spellings that are easiest to get wrong: "macOS" for the system cases, the lower-case
    // package-manager channels and the status labels that differ from their case names.
    EXPECT_EQ(toRawValue(Item::Source::system), "macOS");
    EXPECT_EQ(toRawValue(Item::Source::appStore), "App Store");
    EXPECT_EQ(toRawValue(Item::SigningStatus::unsigned_), "Unsigned");
    EXPECT_EQ(toRawValue(Item::UpdateChannel::microsoftTeams), "Microsoft Teams AutoUpdate");
    EXPECT_EQ(toRawValue(Item::UpdateChannel::microsoftEdgeUpdater), "Microsoft EdgeUpdater");
    EXPECT_EQ(toRawValue(Item::UpdateChannel::homebrewCask), "Homebrew Cask");
    EXPECT_EQ(toRawValue(Item::UpdateChannel::composer), "composer");
    EXPECT_EQ(toRawValue(Item::UpdateChannel::system), "macOS");
    EXPECT_EQ(toRawValue(Item::UpdateStatus::systemManaged), "Managed by macOS");
    EXPECT_EQ(toRawValue(Item::UpdateStatus::selfManaged), "Self-Managed");
    EXPECT_EQ(toRawValue(Item::ArtifactNotarizationStatus::notNotarized), "not_notarized");
    EXPECT_EQ(toRawValue(AppStoreVerificationIssue::catalogNewerThanAccountOffer),
              "catalogNewerThanAccountOffer");
}

TEST(AppInventoryItemTest, RawValuesConvertBackOnlyWhenExact) {
    EXPECT_EQ(enumFromRawValue<Item::UpdateStatus>("Update Available"),
              Item::UpdateStatus::updateAvailable);
    for (const char* text : {"update available", "Update Available ", "UpdateAvailable", ""}) {
        EXPECT_EQ(enumFromRawValue<Item::UpdateStatus>(std::string_view(text)), std::nullopt)
            << '"' << text << '"';
    }
    EXPECT_EQ(enumFromRawValue<Item::UpdateChannel>("Composer"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Item::UpdateChannel>("homebrewCask"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Item::SigningStatus>("unsigned"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Item::Source>("MacOS"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Item::ArtifactNotarizationStatus>("notNotarized"), std::nullopt);
}

// --- Equality and hashing ---

TEST(AppInventoryItemTest, EveryFieldTakesPartInEqualityAndHash) {
    const auto date = Date{std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}};
    const auto url = testURL("https://example.org/other");
    using Change = std::function<void(Item&)>;
    const std::vector<Change> changes = {
        [](Item& i) { i.id = "other"; },
        [](Item& i) { i.name = "Other"; },
        [](Item& i) { i.bundleIdentifier = "com.example.other"; },
        [](Item& i) { i.version = "1.1"; },
        [](Item& i) { i.build = "101"; },
        [](Item& i) { i.source = Item::Source::homebrew; },
        [](Item& i) { i.path = "/Applications/Other.app"; },
        [&](Item& i) { i.lastModified = date; },
        [](Item& i) { i.minimumSystemVersion = "14.0"; },
        [](Item& i) { i.architectures = {"arm64"}; },
        [](Item& i) { i.fileSize = 1024; },
        [](Item& i) { i.signingStatus = Item::SigningStatus::unsigned_; },
        [](Item& i) { i.teamIdentifier = "ZYXWV98765"; },
        [](Item& i) { i.isRunning = true; },
        [](Item& i) { i.updateChannel = Item::UpdateChannel::sparkle; },
        [](Item& i) { i.updateStatus = Item::UpdateStatus::updateAvailable; },
        [&](Item& i) { i.appcastURL = url; },
        [](Item& i) { i.fileUtilsEdition = FileUtilsEdition::sandbox; },
        [](Item& i) { i.suppressesAppcastChecks = true; },
        [&](Item& i) { i.homepageURL = url; },
        [](Item& i) { i.latestVersion = "2.0"; },
        [](Item& i) { i.latestBuild = "200"; },
        [&](Item& i) { i.updateDownloadURL = url; },
        [](Item& i) { i.expectedUpdateSHA256 = "00"; },
        [](Item& i) { i.requiresAssistedInstall = true; },
        [](Item& i) { i.isUnattendedInstall = true; },
        [](Item& i) { i.isPythonSeriesInstallation = true; },
        [](Item& i) { i.appLevelRequiresAssistedInstall = false; },
        [](Item& i) {
            i.updateArtifactNotarizationStatus = Item::ArtifactNotarizationStatus::unverified;
        },
        [](Item& i) { i.updatePublisherIdentity = UpdatePublisherIdentity{}; },
        [&](Item& i) { i.releaseNotesURL = url; },
        [](Item& i) { i.releaseNotesSummary = "Fixes"; },
        [&](Item& i) { i.updateCheckedAt = date; },
        [](Item& i) { i.updateCheckError = "offline"; },
        [](Item& i) { i.appStoreVerificationIssue = AppStoreVerificationIssue::appNotVisible; },
        [&](Item& i) { i.downloadedUpdateURL = url; },
        [&](Item& i) { i.updateDownloadedAt = date; },
        [](Item& i) { i.updateDownloadError = "failed"; },
        [&](Item& i) { i.installedUpdateAt = date; },
        [&](Item& i) { i.installBackupURL = url; },
        [](Item& i) { i.updateInstallError = "failed"; },
        [](Item& i) { i.homebrewCaskToken = "example"; },
        [](Item& i) { i.homebrewCaskVersion = "1.0"; },
        [](Item& i) { i.homebrewCaskAutoUpdates = true; },
        [](Item& i) { i.confirmsHomebrewCaskInstallation = true; },
        [](Item& i) { i.homebrewAdoptionCandidate = HomebrewAdoptionCandidate{}; },
        [](Item& i) { i.homebrewMigrationMatchToken = "example"; },
        [](Item& i) { i.homebrewMigrationExplanation = HomebrewMigrationExplanation{}; },
        [](Item& i) { i.homebrewAdoptionCandidateOrigin = CatalogEvidenceOrigin{}; },
        [](Item& i) { i.homebrewTapTrustRequirement = HomebrewTapTrustRequirement{}; },
        [](Item& i) { i.audioPluginCoverage = AudioPluginCoverageContext{}; },
        [](Item& i) { i.catalogUpdatePolicy = CatalogUpdatePolicy{}; },
        [](Item& i) { i.versionDisplayPolicy = AppVersionDisplayPolicy{}; },
        [](Item& i) { i.installedVersionMetadata = AppVersionMetadata{}; },
        [](Item& i) { i.latestVersionMetadata = AppVersionMetadata{}; },
        [](Item& i) { i.sparklePublicEDKey = "key"; },
        [](Item& i) { i.sparklePublicDSAKey = "key"; },
        [](Item& i) { i.sparkleArchiveSignature = "signature"; },
        [](Item& i) { i.sparkleArchiveDSASignature = "signature"; },
        [](Item& i) { i.sparkleArchiveLength = 0; },
        [](Item& i) { i.gaRelease = AppReleaseMetadata{}; },
        [](Item& i) { i.betaRelease = AppReleaseMetadata{}; },
        [](Item& i) { i.submittedUserUpdateSources.emplace_back(); },
        [](Item& i) { i.availableUpdateArtifacts.emplace_back(); },
        [](Item& i) { i.selectedArtifactArchitecture = UpdateArtifactArchitecture::universal; },
    };
    ASSERT_EQ(changes.size(), 65U) << "one change per field";
    testing::expectEveryFieldCounts(makeTestItem(), changes);
}

TEST(AppInventoryItemTest, TextFieldsCompareCaseSensitively) {
    const auto item = makeTestItem();
    auto other = item;
    other.bundleIdentifier = "COM.EXAMPLE.APP";
    EXPECT_NE(item, other);
    EXPECT_EQ(item, makeTestItem());
    EXPECT_EQ(std::hash<Item>{}(item), std::hash<Item>{}(makeTestItem()));
}

// --- Kinds of rows ---

enum Kind {
    goTool,
    composer,
    cargo,
    npm,
    python,
    formula,
    nonAppCask,
    adobe,
    androidStudio,
    nestedItem,
    appleComponent,
};

std::set<Kind> kindsOf(const Item& item) {
    std::set<Kind> kinds;
    const std::pair<Kind, bool> tests[] = {
        {goTool, item.isGoToolRow()},
        {composer, item.isComposerGlobalPackage()},
        {cargo, item.isCargoPackage()},
        {npm, item.isNPMGlobalPackage()},
        {python, item.isPythonPackageRow()},
        {formula, item.isHomebrewFormulaItem()},
        {nonAppCask, item.isHomebrewNonAppCaskItem()},
        {adobe, item.isAdobeComponent()},
        {androidStudio, item.isAndroidStudioComponent()},
        {nestedItem, item.isCatalogNestedItem()},
        {appleComponent, item.isAppleSoftwareUpdateComponent()},
    };
    for (const auto& [kind, holds] : tests) {
        if (holds) {
            kinds.insert(kind);
        }
    }
    return kinds;
}

Item row(std::string path, std::string bundleIdentifier,
         Item::UpdateChannel channel = Item::UpdateChannel::unknown) {
    return makeTestItem([&](Item& item) {
        item.id = path;
        item.path = std::move(path);
        item.bundleIdentifier = std::move(bundleIdentifier);
        item.updateChannel = channel;
    });
}

CatalogUpdatePolicy policyWithAndroidComponent() {
    CatalogUpdatePolicy policy;
    policy.androidStudioComponent = AndroidStudioComponentIdentity{};
    return policy;
}

CatalogUpdatePolicy policyWithNestedItem() {
    CatalogUpdatePolicy policy;
    policy.nestedItem = CatalogNestedItemIdentity{};
    return policy;
}

TEST(AppInventoryItemTest, PackageRowsNeedBothPrefixes) {
    const struct {
        TestPackageKind package;
        Kind kind;
    } packages[] = {
        {TestPackageKind::go, goTool},     {TestPackageKind::composer, composer},
        {TestPackageKind::cargo, cargo},   {TestPackageKind::npm, npm},
        {TestPackageKind::python, python},
    };
    for (const auto& [package, kind] : packages) {
        SCOPED_TRACE(static_cast<int>(kind));
        const auto full = makeTestPackageRow(package);
        EXPECT_EQ(kindsOf(full), std::set<Kind>{kind});

        auto pathOnly = full;
        pathOnly.bundleIdentifier = "com.example.app";
        EXPECT_TRUE(kindsOf(pathOnly).empty());

        auto identityOnly = full;
        identityOnly.path = "/usr/local/bin/example";
        EXPECT_TRUE(kindsOf(identityOnly).empty());
    }
    // The recognition reads `path`, not `id`.
    auto keyInIDOnly = makeTestPackageRow(TestPackageKind::cargo);
    keyInIDOnly.path = "/Users/user/.cargo/bin/example";
    EXPECT_FALSE(keyInIDOnly.isCargoPackage());
    // The npm and Composer keys carry an absolute path: the slash is part of the prefix.
    EXPECT_TRUE(kindsOf(row("npm-global:relative", "org.npmjs.package.x")).empty());
    EXPECT_TRUE(kindsOf(row("composer-global:relative", "org.getcomposer.package.x")).empty());
    // Prefixes are compared exactly.
    EXPECT_TRUE(kindsOf(row("Go-Tool:abc", "org.golang.tool.x")).empty());
}

TEST(AppInventoryItemTest, OtherRowKindsFollowTheirFurtherCondition) {
    using Channel = Item::UpdateChannel;
    auto android = row("android-component:platform-tools", "com.google.android.platform-tools");
    auto nested = row("catalog-item:host/plugin", "com.example.host.plugin");
    const struct {
        const char* name;
        Item item;
        std::set<Kind> kinds;
    } cases[] = {
        {"plain application", makeTestItem(), {}},
        {"formula",
         row("homebrew-formula:wget", "homebrew.formula.wget", Channel::homebrewFormula),
         {formula}},
        {"formula key on another channel", row("homebrew-formula:wget", "x", Channel::direct), {}},
        {"formula channel without key",
         row("/opt/homebrew/bin/wget", "x", Channel::homebrewFormula),
         {}},
        {"cask without application",
         row("homebrew-cask:font-x", "homebrew.cask.font-x", Channel::homebrewCask),
         {nonAppCask}},
        {"cask key on the formula channel",
         row("homebrew-cask:font-x", "x", Channel::homebrewFormula),
         {}},
        {"adobe component", row("adobe-component:PHSP", "com.adobe.photoshop"), {adobe}},
        {"android key without policy", android, {}},
        {"android key, policy without identity",
         [&] {
             auto item = android;
             item.catalogUpdatePolicy = CatalogUpdatePolicy{};
             return item;
         }(),
         {}},
        {"android component",
         [&] {
             auto item = android;
             item.catalogUpdatePolicy = policyWithAndroidComponent();
             return item;
         }(),
         {androidStudio}},
        {"android identity on an application path",
         makeTestItem([](Item& item) { item.catalogUpdatePolicy = policyWithAndroidComponent(); }),
         {}},
        {"nested key without policy", nested, {}},
        {"nested item",
         [&] {
             auto item = nested;
             item.catalogUpdatePolicy = policyWithNestedItem();
             return item;
         }(),
         {nestedItem}},
        {"nested identity on an application path",
         makeTestItem([](Item& item) { item.catalogUpdatePolicy = policyWithNestedItem(); }),
         {}},
        {"apple component",
         row("/Library/Apple/Example", "com.apple.softwareupdate.component.safari"),
         {appleComponent}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindsOf(c.item), c.kinds);
    }
}

// --- Derived values ---

TEST(AppInventoryItemTest, EffectiveCatalogPolicyKeepsAStoredPolicyAndOtherwiseUsesTheDefault) {
    auto item = makeTestItem([](Item& i) { i.bundleIdentifier = "com.Spotify.Client"; });
    const auto builtIn = item.effectiveCatalogUpdatePolicy();
    EXPECT_EQ(builtIn.management, CatalogUpdatePolicy::Management::vendorManaged);

    CatalogUpdatePolicy stored;
    stored.requiredReleaseChannel = AppReleaseChannel::stable;
    item.catalogUpdatePolicy = stored;
    EXPECT_EQ(item.effectiveCatalogUpdatePolicy(), stored);
}

TEST(AppInventoryItemTest, AppStoreDistributionBySourceAndChannel) {
    using Source = Item::Source;
    using Channel = Item::UpdateChannel;
    const struct {
        Source source;
        Channel channel;
        bool expected;
    } cases[] = {
        {Source::appStore, Channel::appStore, true},
        {Source::appStore, Channel::sparkle, true},
        {Source::testFlight, Channel::appStore, false},
        {Source::testFlight, Channel::unknown, false},
        {Source::direct, Channel::appStore, true},
        {Source::homebrew, Channel::appStore, true},
        {Source::system, Channel::appStore, true},
        {Source::direct, Channel::direct, false},
        {Source::homebrew, Channel::homebrewCask, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toRawValue(c.source)) + " / " +
                     std::string(toRawValue(c.channel)));
        const auto item = makeTestItem([&](Item& i) {
            i.source = c.source;
            i.updateChannel = c.channel;
        });
        EXPECT_EQ(item.isAppStoreDistributed(), c.expected);
    }
}

TEST(AppInventoryItemTest, LatestOperationErrorPrefersTheInstallErrorAndIgnoresBlanks) {
    using Text = std::optional<std::string>;
    const struct {
        Text install;
        Text download;
        Text check;
        Text expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "check failed", std::nullopt},
        {"  Install failed.\n", "Download failed.", std::nullopt, "Install failed."},
        {" \n\t ", "Download failed.", std::nullopt, "Download failed."},
        {std::nullopt, "\u00a0Download failed.\u2028", std::nullopt, "Download failed."},
        {" ", "\n", "check failed", std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto item = makeTestItem([&](Item& i) {
            i.updateInstallError = c.install;
            i.updateDownloadError = c.download;
            i.updateCheckError = c.check;
        });
        EXPECT_EQ(item.latestOperationError(), c.expected)
            << c.install.value_or("<none>") << " / " << c.download.value_or("<none>");
    }
}

TEST(AppInventoryItemTest, NewerThanRecordedVersion) {
    const struct {
        const char* installedVersion;
        const char* installedBuild;
        const char* recordedVersion;
        const char* recordedBuild;
        bool expected;
    } cases[] = {
        {"1.10", "", "1.2", "", true}, // numeric order, not text order
        {"1.2", "", "1.10", "", false},
        {"2.0", "5", "1.9", "900", true}, // a newer version wins whatever the builds say
        {"1.0", "101", "1.0", "100", true},
        {"1.0", "100", "1.0", "101", false},
        {"1.0", "100", "1.0", "100", false},
        {"1.0", "", "1.0", "100", false},
        {"1.0", "101", "1.0", "", false},
        {"1.0", "1.0 (46)", "1.0", "1.0 (45)", true}, // version-and-build parts
        {"1.0", "b20", "1.0", "b3", true},            // numeric components decide
        {"1.0", "", "", "", false},
        {"", "", "1.0", "", false},
        {"2.0", "", "Unknown", "", false},
        {"Unknown", "", "1.0", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installedVersion) + " (" + c.installedBuild + ") vs " +
                     c.recordedVersion + " (" + c.recordedBuild + ")");
        const auto item = makeTestItem([&](Item& i) {
            i.version = c.installedVersion;
            i.build = c.installedBuild;
        });
        EXPECT_EQ(item.isNewerThanRecordedVersion(c.recordedVersion, c.recordedBuild, std::nullopt),
                  c.expected);
    }
}

TEST(AppInventoryItemTest, AdobeComponentVersionsAreComparedOnlyFromTheSamePlace) {
    using VersionSource = AppVersionDisplayPolicy::VersionSource;
    auto component = makeTestItem([](Item& i) {
        i.path = "adobe-component:PHSP";
        i.version = "26.0";
    });
    // No metadata: the installed version counts as the marketing version.
    EXPECT_TRUE(component.isNewerThanRecordedVersion("25.0", "", std::nullopt));
    EXPECT_TRUE(component.isNewerThanRecordedVersion("25.0", "", VersionSource::marketingVersion));
    EXPECT_FALSE(component.isNewerThanRecordedVersion("25.0", "", VersionSource::bundleVersion));

    component.installedVersionMetadata = AppVersionMetadata{};
    component.installedVersionMetadata->componentVersionSource = VersionSource::bundleVersion;
    EXPECT_FALSE(component.isNewerThanRecordedVersion("25.0", "", std::nullopt));
    EXPECT_FALSE(component.isNewerThanRecordedVersion("25.0", "", VersionSource::marketingVersion));
    EXPECT_TRUE(component.isNewerThanRecordedVersion("25.0", "", VersionSource::bundleVersion));

    // Other rows ignore where the versions were read.
    auto application = component;
    application.path = "/Applications/Example.app";
    EXPECT_TRUE(
        application.isNewerThanRecordedVersion("25.0", "", VersionSource::marketingVersion));
}

} // namespace
} // namespace veltrane
