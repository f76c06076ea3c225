#include "Veltrane/Catalog/CatalogResolution.h"

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogVersionClaims.h"
#include "Veltrane/Vendors/Boom3D/Boom3DPublisherRules.h"

namespace veltrane {
namespace {

using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;
using Source = AppInventoryItem::Source;
using Provider = CatalogEntry::Provider;

URL url(std::string_view text) {
    return *URL::fromString(text);
}

CatalogEntry entryFor(std::string bundleIdentifier, Provider provider, Channel channel,
                      std::optional<std::string> latestVersion = "2.0") {
    CatalogEntry entry;
    entry.bundleIdentifier = std::move(bundleIdentifier);
    entry.provider = provider;
    entry.updateChannel = channel;
    entry.latestVersion = std::move(latestVersion);
    return entry;
}

CatalogEntry caskEntry(std::string bundleIdentifier, std::string token, bool confirmed) {
    CatalogEntry entry =
        entryFor(std::move(bundleIdentifier), Provider::homebrewCask, Channel::homebrewCask);
    entry.homebrewCaskToken = std::move(token);
    entry.confirmsHomebrewCaskInstallation = confirmed;
    return entry;
}

struct Logged {
    VeltraneDebugLogLevel level;
    std::string category;
    std::string message;
};

// A resolver whose publisher-numbering rule compares the offered version with the installed one,
// and whose cask coalescing keeps the first cask entry, so decisions can be observed.
struct Fixture {
    std::vector<Logged> log;
    CatalogResolver resolver;

    Fixture() {
        resolver.debugEventRecorder = [this](VeltraneDebugLogLevel level, std::string_view category,
                                             std::string_view message) {
            log.push_back({level, std::string(category), std::string(message)});
        };
        resolver.rules.vendorRuleUpdateStatus =
            [](Channel, std::string_view, std::string_view installedVersion, std::string_view,
               const std::optional<CatalogEntry>& entry) {
                if (!entry || !entry->latestVersion) {
                    return Status::unknown;
                }
                return *entry->latestVersion == installedVersion ? Status::current
                                                                 : Status::updateAvailable;
            };
        resolver.rules.coalescedHomebrewCaskEntry = [](const std::vector<CatalogEntry>& entries,
                                                       bool) {
            for (const auto& entry : entries) {
                if (entry.provider == Provider::homebrewCask) {
                    return std::optional<CatalogEntry>(entry);
                }
            }
            return std::optional<CatalogEntry>{};
        };
    }

    CatalogUpdateResolution resolve(std::string bundleIdentifier, Source source,
                                    const CatalogEntriesByKey& entries,
                                    std::string path = "/Applications/App.app",
                                    std::optional<URL> appcast = std::nullopt,
                                    std::optional<std::string> team = std::nullopt) {
        const auto artifact = InstalledArtifact::fromValues(
            "item", path, InstalledApplicationIdentity{bundleIdentifier, "direct", team, {}},
            std::set<std::string>{"arm64"}, "1.0", "100");
        return resolver.resolveCatalogUpdate(artifact, source, bundleIdentifier, team, path,
                                             std::nullopt, appcast, entries);
    }
};

TEST(CatalogResolutionTest, EmptyEntriesGiveFallbackAndLogLine) {
    Fixture fixture;
    fixture.resolver.rules = CatalogResolutionRules::defaults();
    const auto resolution = fixture.resolve("com.example.App", Source::direct, {});
    EXPECT_EQ(resolution.catalogEntry, std::nullopt);
    EXPECT_EQ(resolution.updateChannel, Channel::direct);
    EXPECT_EQ(resolution.updateDecision, UpdateDecision{});
    EXPECT_EQ(resolution.fallbackUpdateStatus, Status::unknown);
    ASSERT_EQ(fixture.log.size(), 1U);
    EXPECT_EQ(fixture.log[0].level, VeltraneDebugLogLevel::info);
    EXPECT_EQ(fixture.log[0].category, "detection-decision");
    EXPECT_EQ(fixture.log[0].message,
              "Decision resolved; bundleIdentifier=com.example.App; installedVersion=1.0; "
              "installedBuild=100; inputEntries=0; acceptedEvidence=0; filteredEntries=0; "
              "selectedSource=none; selectedClaim=none; selectedAuthority=none; "
              "selectedReason=none; selectedLatestVersion=none; selectedLatestBuild=none; "
              "conflict=false; rejected=none.");
}

TEST(CatalogResolutionTest, SelectsFirstOfIdenticalClaimsAndLogsTheRest) {
    Fixture fixture;
    CatalogEntry first = entryFor("com.example.App", Provider::curated, Channel::direct);
    first.name = "first";
    CatalogEntry second = first;
    second.name = "second";
    CatalogEntry older = entryFor("com.example.App", Provider::hosted, Channel::direct, "1.0");
    older.expectedBundleIdentifier = "com.other.App"; // applies to another identity
    const auto resolution = fixture.resolve("com.example.App", Source::direct,
                                            {{"com.example.App", {first, second, older}}});
    ASSERT_TRUE(resolution.catalogEntry);
    EXPECT_EQ(resolution.catalogEntry->name, "first");
    EXPECT_EQ(resolution.updateChannel, Channel::direct);
    EXPECT_EQ(resolution.resolvedUpdateStatus(), Status::updateAvailable);
    ASSERT_EQ(fixture.log.size(), 1U);
    EXPECT_EQ(
        fixture.log[0].message,
        "Decision resolved; bundleIdentifier=com.example.App; installedVersion=1.0; "
        "installedBuild=100; inputEntries=3; acceptedEvidence=2; filteredEntries=1; "
        "selectedSource=Curated:com.example.App; selectedClaim=updateAvailable; "
        "selectedAuthority=reviewedSource; selectedReason=catalogMarketingVersion; "
        "selectedLatestVersion=2.0; selectedLatestBuild=none; conflict=false; rejected=none.");
}

TEST(CatalogResolutionTest, ConfirmedCaskInstallationIsPresentedAsOneCoalescedCask) {
    Fixture fixture;
    fixture.resolver.rules.coalescedHomebrewCaskEntry =
        CatalogResolutionRules::defaults().coalescedHomebrewCaskEntry;
    const std::string id = "com.example.App";
    CatalogEntry hosted = entryFor(id, Provider::hosted, Channel::direct, "2.0");
    hosted.updateDownloadURL = url("https://example.com/App-2.0.zip");
    CatalogEntry installedCask = caskEntry(id, "example-app", true);
    installedCask.latestVersion = "1.0";
    installedCask.homebrewCaskVersion = "1.0";
    installedCask.homebrewCaskApplicationArtifactPaths = {"/Applications/App.app"};
    CatalogEntry latestCask = caskEntry(id, "example-app", false);
    latestCask.homebrewCaskVersion = "2.0";
    latestCask.homepageURL = url("https://example.com");

    const auto resolution =
        fixture.resolve(id, Source::direct, {{id, {hosted, installedCask, latestCask}}});
    ASSERT_TRUE(resolution.catalogEntry);
    const CatalogEntry& presented = *resolution.catalogEntry;
    // The two cask entries stand as one: the newest release with the installed cask's facts,
    // which Homebrew confirms, so its claim outranks the hosted one.
    EXPECT_EQ(presented.provider, Provider::homebrewCask);
    EXPECT_EQ(presented.latestVersion, "2.0");
    EXPECT_EQ(presented.homepageURL, latestCask.homepageURL);
    EXPECT_EQ(presented.homebrewCaskToken, "example-app");
    EXPECT_EQ(presented.homebrewCaskVersion, "1.0");
    EXPECT_TRUE(presented.confirmsHomebrewCaskInstallation);
    EXPECT_EQ(presented.homebrewCaskApplicationArtifactPaths,
              std::vector<std::string>{"/Applications/App.app"});
    EXPECT_EQ(resolution.updateChannel, Channel::homebrewCask);
    EXPECT_EQ(resolution.resolvedUpdateStatus(), Status::updateAvailable);
    ASSERT_TRUE(resolution.updateDecision.selectedEvidence);
    EXPECT_EQ(resolution.updateDecision.selectedEvidence->updateAuthority,
              UpdateEvidence::UpdateAuthority::automatic);
}

TEST(CatalogResolutionTest, AppStoreCopyIsJudgedByItsOfferAlone) {
    Fixture fixture;
    fixture.resolver.rules.appStoreCatalogEntry =
        CatalogResolutionRules::defaults().appStoreCatalogEntry;
    const std::string id = "com.example.App";
    CatalogEntry offer = entryFor(id, Provider::appStoreAvailableUpdate, Channel::appStore, "3.0");
    CatalogEntry lookup = entryFor(id, Provider::appStore, Channel::appStore, "2.0");
    lookup.name = "Example";
    const CatalogEntry cask = caskEntry(id, "example-app", true);
    const auto eligible = fixture.resolver.eligibleCatalogEntries(
        InstalledArtifact::fromValues("item", "/Applications/App.app",
                                      InstalledApplicationIdentity{id, "appStore", {}, {}},
                                      std::set<std::string>{}, "1.0", ""),
        Source::appStore, id, std::nullopt, std::nullopt, std::nullopt,
        {{id, {cask, lookup, offer}}});
    ASSERT_EQ(eligible.size(), 1U);
    EXPECT_EQ(eligible[0].provider, Provider::appStoreAvailableUpdate);
    EXPECT_EQ(eligible[0].latestVersion, "3.0");
    EXPECT_EQ(eligible[0].name, "Example");
}

TEST(CatalogResolutionTest, ErroredSelectionLogsAWarningWithRejectedKeys) {
    Fixture fixture;
    const auto defaults = CatalogResolutionRules::defaults();
    fixture.resolver.rules.updateEvidence = [&](const CatalogEntry& entry,
                                                const InstalledArtifact& artifact, Channel channel,
                                                Status status) {
        UpdateEvidence evidence = defaults.updateEvidence(entry, artifact, channel, status);
        if (entry.provider == Provider::curated) {
            evidence.errorDescription = "feed failed";
        }
        return evidence;
    };
    const auto resolution = fixture.resolve(
        "com.example.App", Source::direct,
        {{"com.example.App", {entryFor("com.example.App", Provider::curated, Channel::direct)}}});
    ASSERT_TRUE(resolution.updateDecision.selectedEvidence);
    ASSERT_EQ(fixture.log.size(), 1U);
    EXPECT_EQ(fixture.log[0].level, VeltraneDebugLogLevel::warning);

    Fixture none;
    none.resolver.rules.updateEvidence = [&](const CatalogEntry& entry,
                                             const InstalledArtifact& artifact, Channel channel,
                                             Status status) {
        UpdateEvidence evidence = defaults.updateEvidence(entry, artifact, channel, status);
        evidence.isPlatformCompatible = false; // never takes part in the decision
        return evidence;
    };
    const auto unselected =
        none.resolve("com.example.App", Source::direct,
                     {{"com.example.App",
                       {entryFor("com.example.App", Provider::curated, Channel::direct),
                        entryFor("com.example.App", Provider::hosted, Channel::direct)}}});
    EXPECT_EQ(unselected.catalogEntry, std::nullopt);
    ASSERT_EQ(none.log.size(), 1U);
    EXPECT_NE(
        none.log[0].message.find(
            "; rejected=Curated:com.example.App:claim=updateAvailable:authority=reviewedSource:"
            "reason=catalogMarketingVersion:error=false|Veltrane Catalog:com.example.App:"
            "claim=updateAvailable:authority=reviewedSource:reason=catalogMarketingVersion:"
            "error=false."),
        std::string::npos)
        << none.log[0].message;
}

TEST(CatalogResolutionTest, FileUtilsKeepsOnlyAppStoreEntriesOfItsAppStoreCopy) {
    Fixture fixture;
    const std::string id = "ag.zigz.FileUtils";
    const CatalogEntriesByKey entries = {{id,
                                          {entryFor(id, Provider::appStore, Channel::appStore),
                                           entryFor(id, Provider::curated, Channel::direct)}}};
    const auto direct = fixture.resolve(id, Source::direct, entries);
    EXPECT_EQ(direct.catalogEntry, std::nullopt);
    EXPECT_NE(fixture.log.back().message.find("inputEntries=0;"), std::string::npos);

    std::vector<CatalogEntry> seen;
    fixture.resolver.rules.appStoreCatalogEntry = [&](const std::vector<CatalogEntry>& list) {
        seen = list;
        return list.empty() ? std::nullopt : std::optional<CatalogEntry>(list.front());
    };
    const auto appStore = fixture.resolve(id, Source::appStore, entries);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].provider, Provider::appStore);
    EXPECT_EQ(appStore.updateChannel, Channel::appStore);
}

TEST(CatalogResolutionTest, Boom3DModuleDecidesADirectCopyByItsPerCopyEntries) {
    Fixture fixture;
    auto modules = std::make_shared<PublisherRuleRegistry>();
    modules->add(std::make_shared<Boom3DPublisherRules>());
    fixture.resolver.publisherModules = modules;
    const std::string id = "com.globaldelight.Boom3D";
    const std::string path = "/Applications/Boom 3D.app";
    const CatalogEntriesByKey entries = {
        {id, {entryFor(id, Provider::curated, Channel::direct, "1.0")}},
        {perCopyCatalogEntryKey(id, path),
         {entryFor(id, Provider::curated, Channel::direct, "3.0")}},
    };
    const auto direct = fixture.resolve(id, Source::direct, entries, path);
    ASSERT_TRUE(direct.catalogEntry);
    EXPECT_EQ(direct.catalogEntry->latestVersion, "3.0");

    // Not for its App Store copy, not for another spelling, and not without the module.
    const auto appStore = fixture.resolve(id, Source::appStore, entries, path);
    EXPECT_FALSE(appStore.catalogEntry && appStore.catalogEntry->latestVersion == "3.0");
    CatalogEntriesByKey lowered = {
        {"com.globaldelight.boom3d",
         {entryFor("com.globaldelight.boom3d", Provider::curated, Channel::direct, "1.0")}},
        {perCopyCatalogEntryKey("com.globaldelight.boom3d", path),
         {entryFor("com.globaldelight.boom3d", Provider::curated, Channel::direct, "3.0")}},
    };
    const auto otherSpelling =
        fixture.resolve("com.globaldelight.boom3d", Source::direct, lowered, path);
    ASSERT_TRUE(otherSpelling.catalogEntry);
    EXPECT_EQ(otherSpelling.catalogEntry->latestVersion, "1.0");
    fixture.resolver.publisherModules = nullptr;
    const auto withoutModule = fixture.resolve(id, Source::direct, entries, path);
    ASSERT_TRUE(withoutModule.catalogEntry);
    EXPECT_EQ(withoutModule.catalogEntry->latestVersion, "1.0");
}

TEST(CatalogResolutionTest, CaskPathsNamingAnotherCopyAreDropped) {
    Fixture fixture;
    const std::string id = "com.example.App";
    CatalogEntry elsewhere = caskEntry(id, "other-copy", false);
    elsewhere.homebrewCaskHasApplicationArtifact = true;
    elsewhere.homebrewCaskApplicationArtifactPaths = {"/Users/me/Applications/App.app"};
    CatalogEntry here = caskEntry(id, "this-copy", false);
    here.homebrewCaskHasApplicationArtifact = true;
    here.homebrewCaskApplicationArtifactPaths = {"/Applications/./App.app"};
    CatalogEntry unlisted = caskEntry(id, "no-paths", false);
    unlisted.homebrewCaskHasApplicationArtifact = true;

    const auto resolution = fixture.resolve(id, Source::direct, {{id, {elsewhere, here}}});
    ASSERT_TRUE(resolution.catalogEntry);
    EXPECT_EQ(resolution.catalogEntry->homebrewCaskToken, "this-copy");
    EXPECT_NE(fixture.log.back().message.find("inputEntries=1;"), std::string::npos);

    const auto withoutPaths = fixture.resolve(id, Source::direct, {{id, {elsewhere, unlisted}}});
    ASSERT_TRUE(withoutPaths.catalogEntry);
    EXPECT_EQ(withoutPaths.catalogEntry->homebrewCaskToken, "no-paths");
}

TEST(CatalogResolutionTest, OfficeWithConfirmedCaskIsHomebrewOwned) {
    Fixture fixture;
    const std::string id = "com.microsoft.Word";
    CatalogEntry cask = caskEntry(id, "microsoft-word", true);
    CatalogEntry microsoft = entryFor(id, Provider::microsoft, Channel::microsoftAutoUpdate, "3.0");
    const auto resolution = fixture.resolve(id, Source::direct, {{id, {microsoft, cask}}});
    EXPECT_EQ(resolution.updateChannel, Channel::homebrewCask);
}

TEST(CatalogResolutionTest, EmulatorCopyKeepsEntriesOnlyWhenReviewed) {
    Fixture fixture;
    const std::string id = "com.yuzu-emu.yuzu";
    const CatalogEntriesByKey entries = {{id, {entryFor(id, Provider::hosted, Channel::direct)}}};
    EXPECT_EQ(fixture.resolve(id, Source::direct, entries).catalogEntry, std::nullopt);

    std::optional<std::string> askedPath;
    fixture.resolver.rules.isReviewedEdenInstallation =
        [&](const URL& installed, const std::vector<CatalogEntry>&, const auto&) {
            askedPath = installed.path();
            return true;
        };
    EXPECT_TRUE(
        fixture.resolve(id, Source::direct, entries, "/Applications/Eden.app").catalogEntry);
    EXPECT_EQ(askedPath, "/Applications/Eden.app");
}

TEST(CatalogResolutionTest, GitHubEntriesMustNameTheFeedRepository) {
    Fixture fixture;
    const std::string id = "com.example.App";
    const URL appcast = url("https://raw.githubusercontent.com/Owner/App/main/appcast.xml");
    CatalogEntry notesElsewhere = entryFor(id, Provider::hosted, Channel::direct);
    notesElsewhere.releaseNotesURL = url("https://github.com/other/fork/releases/tag/v2");
    notesElsewhere.updateDownloadURL =
        url("https://github.com/owner/app/releases/download/v2/a.zip");
    EXPECT_TRUE(
        fixture
            .resolve(id, Source::direct, {{id, {notesElsewhere}}}, "/Applications/App.app", appcast)
            .catalogEntry);
    notesElsewhere.isGitHubReleaseSource = true;
    EXPECT_FALSE(
        fixture
            .resolve(id, Source::direct, {{id, {notesElsewhere}}}, "/Applications/App.app", appcast)
            .catalogEntry);
    // Without a repository for the copy nothing is dropped.
    EXPECT_TRUE(fixture.resolve(id, Source::direct, {{id, {notesElsewhere}}}).catalogEntry);
}

TEST(CatalogResolutionTest, GitHubRepositoryOfURL) {
    EXPECT_EQ(gitHubRepositoryOfURL(url("https://github.com/Owner/Repo/releases")), "owner/repo");
    EXPECT_EQ(gitHubRepositoryOfURL(url("https://api.github.com/repos/o/r/releases/latest")),
              "o/r");
    EXPECT_EQ(gitHubRepositoryOfURL(url("https://api.github.com/users/o/r")), std::nullopt);
    EXPECT_EQ(gitHubRepositoryOfURL(url("http://github.com/o/r")), std::nullopt);
    EXPECT_EQ(gitHubRepositoryOfURL(url("https://github.com/o")), std::nullopt);
    EXPECT_EQ(gitHubRepositoryOfURL(url("https://example.com/o/r")), std::nullopt);
    EXPECT_EQ(gitHubRepositoryOfURL(std::nullopt), std::nullopt);
}

TEST(CatalogResolutionTest, PerCopyKeyStandardizesWithoutResolvingLinks) {
    EXPECT_EQ(perCopyCatalogEntryKey("a.b", "/Applications/./X/../App.app"),
              std::string("a.b") + '\0' + "/Applications/App.app");
}

// ---- Eligibility ----

TEST(CatalogEligibilityTest, SourceAndOwnershipRules) {
    Fixture fixture;
    const std::string id = "com.example.App";
    const auto artifact = InstalledArtifact::fromValues(
        "item", "/Applications/App.app", InstalledApplicationIdentity{id, "direct", {}, {}},
        std::set<std::string>{}, "1.0", "");
    const auto eligible = [&](Source source, const std::vector<CatalogEntry>& list,
                              std::optional<URL> appcast = std::nullopt,
                              std::optional<std::string> google = std::nullopt) {
        return fixture.resolver.eligibleCatalogEntries(artifact, source, id, std::nullopt, google,
                                                       appcast, {{id, list}});
    };
    const CatalogEntry curated = entryFor(id, Provider::curated, Channel::direct);
    EXPECT_TRUE(eligible(Source::testFlight, {curated}).empty());
    EXPECT_TRUE(eligible(Source::system, {curated}).empty());
    EXPECT_EQ(eligible(Source::homebrew, {curated}).size(), 1U);

    // App Store entries never speak for a directly installed copy.
    const auto direct =
        eligible(Source::direct, {entryFor(id, Provider::appStore, Channel::appStore),
                                  entryFor(id, Provider::curated, Channel::appStore), curated});
    ASSERT_EQ(direct.size(), 1U);
    EXPECT_EQ(direct[0], curated);

    // An appcast drops a cask that does not update itself, unless a receipt confirms the cask.
    CatalogEntry autoUpdating = caskEntry(id, "app", false);
    autoUpdating.homebrewCaskAutoUpdates = true;
    const CatalogEntry plainCask = caskEntry(id, "app", false);
    const URL appcast = url("https://example.com/appcast.xml");
    EXPECT_EQ(eligible(Source::direct, {plainCask}, appcast).size(), 0U);
    EXPECT_EQ(eligible(Source::direct, {autoUpdating}, appcast).size(), 1U);
    EXPECT_EQ(eligible(Source::direct, {plainCask}).size(), 1U);
    const auto confirmed = caskEntry(id, "app", true);
    EXPECT_EQ(eligible(Source::direct, {confirmed, plainCask}, appcast).size(), 1U);

    // A Google Software Update copy drops unconfirmed casks.
    EXPECT_TRUE(eligible(Source::direct, {plainCask}, std::nullopt, "com.google.Chrome").empty());

    // Cask entries are replaced by the coalesced one, appended after the others.
    const auto coalesced = eligible(Source::direct, {plainCask, curated});
    ASSERT_EQ(coalesced.size(), 2U);
    EXPECT_EQ(coalesced[0], curated);
    EXPECT_EQ(coalesced[1], plainCask);

    EXPECT_TRUE(fixture.resolver
                    .eligibleCatalogEntries(artifact, Source::direct, "org.python.IDLE",
                                            std::nullopt, std::nullopt, std::nullopt,
                                            {{"org.python.IDLE", {curated}}})
                    .empty());
}

TEST(CatalogEligibilityTest, OneDriveNeedsTheProductionFeed) {
    Fixture fixture;
    const std::string id = "com.microsoft.OneDrive";
    const auto artifact = InstalledArtifact::fromValues(
        "item", "/Applications/OneDrive.app", InstalledApplicationIdentity{id, "direct", {}, {}},
        std::set<std::string>{}, "1.0", "");
    const CatalogEntriesByKey entries = {
        {id, {entryFor(id, Provider::microsoft, Channel::direct)}}};
    const auto eligible = [&] {
        return fixture.resolver.eligibleCatalogEntries(artifact, Source::direct, id, std::nullopt,
                                                       std::nullopt, std::nullopt, entries);
    };
    EXPECT_TRUE(eligible().empty());
    fixture.resolver.oneDriveProductionFeedEligibility = [] { return true; };
    EXPECT_EQ(eligible().size(), 1U);
}

TEST(CatalogEligibilityTest, ConfirmationRequiresAVouchingEntry) {
    Fixture fixture;
    const std::string id = "com.example.App";
    const std::optional<std::string> team = "ABCDE12345";
    CatalogEntry needsConfirmation = caskEntry(id, "example-app", false);
    needsConfirmation.requiresHomebrewCaskInstallationConfirmation = true;
    CatalogEntry voucher = entryFor(id, Provider::hosted, Channel::direct);
    voucher.homebrewCaskToken = " Example-App ";
    voucher.expectedBundleIdentifier = "COM.EXAMPLE.APP";
    voucher.expectedTeamIdentifier = "ABCDE12345";
    voucher.catalogConfidence = 90;
    voucher.minimumConfidence = 80;

    const auto applicable = [&](std::vector<CatalogEntry> list) {
        return fixture.resolver.applicableCatalogEntries(id, team, {{id, std::move(list)}});
    };
    EXPECT_EQ(applicable({needsConfirmation}).size(), 0U);
    EXPECT_EQ(applicable({needsConfirmation, voucher}).size(), 2U);
    CatalogEntry lowConfidenceVoucher = voucher;
    lowConfidenceVoucher.minimumConfidence.reset(); // both confidences are required to vouch
    EXPECT_EQ(applicable({needsConfirmation, lowConfidenceVoucher}).size(), 1U);
    CatalogEntry confirming = caskEntry(id, "example-app", true);
    EXPECT_EQ(applicable({needsConfirmation, confirming}).size(), 2U);
    CatalogEntry belowMinimum = voucher;
    belowMinimum.catalogConfidence = 10;
    EXPECT_EQ(applicable({belowMinimum}).size(), 0U);
    CatalogEntry otherTeam = voucher;
    otherTeam.expectedTeamIdentifier = "ZZZZZ99999";
    EXPECT_EQ(applicable({otherTeam}).size(), 0U);

    EXPECT_EQ(reviewedHomebrewCaskToken(voucher, id, team), "example-app");
    EXPECT_EQ(reviewedHomebrewCaskToken(voucher, id, std::nullopt), std::nullopt);
}

TEST(CatalogEligibilityTest, BetaCaskRemovesOlderStableCaskOfItsBaseToken) {
    Fixture fixture;
    // Only a user who takes beta updates keeps an "@beta" cask offering an https download.
    fixture.resolver.includesBetaUpdates = [] { return true; };
    const std::string id = "com.example.App";
    CatalogEntry beta = caskEntry(id, "app@beta", false);
    beta.updateChannel = Channel::direct;
    beta.latestVersion = "3.0-beta1";
    beta.updateDownloadURL = url("https://example.com/app-3.0-beta1.zip");
    CatalogUpdatePolicy policy;
    policy.packageManagerCannotInstallAdvertisedVersion = true;
    beta.updatePolicy = policy;
    const auto stable = [&](std::string version) {
        CatalogEntry entry = entryFor(id, Provider::hosted, Channel::direct, std::move(version));
        entry.homebrewCaskToken = "app";
        return entry;
    };
    const CatalogEntry older = stable("2.0");
    const CatalogEntry newer = stable("4.0");
    CatalogEntry underivable = stable("");
    underivable.latestVersion.reset();
    const auto artifact = InstalledArtifact::fromValues(
        "item", "/Applications/App.app", InstalledApplicationIdentity{id, "direct", {}, {}},
        std::set<std::string>{}, "1.0", "");
    const auto list = fixture.resolver.eligibleCatalogEntries(
        artifact, Source::direct, id, std::nullopt, std::nullopt, std::nullopt,
        {{id, {older, newer, underivable, beta}}});
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0], newer);
    EXPECT_EQ(list[1], underivable);
    EXPECT_EQ(list[2], beta);
}

TEST(CatalogEligibilityTest, PublisherReleaseSources) {
    CatalogResolutionPublisherConfiguration publishers{.dropboxTeamIdentifier = "DBX1234567"};
    const std::string dropbox = "com.getdropbox.dropbox";
    CatalogEntry anchor = entryFor(dropbox, Provider::hosted, Channel::direct, "200.1");
    anchor.latestBuild = "200.1.5";
    anchor.evidenceProviderIdentifiers = {"Dropbox published desktop releases"};
    anchor.expectedBundleIdentifier = dropbox;
    anchor.expectedTeamIdentifier = "DBX1234567";
    CatalogEntry sameBuild = caskEntry(dropbox, "dropbox", false);
    sameBuild.latestVersion = "200.1";
    sameBuild.latestBuild = "200.1.5";
    CatalogEntry otherBuild = sameBuild;
    otherBuild.latestBuild = "200.1.6";
    CatalogEntry noBuild = sameBuild;
    noBuild.latestBuild.reset();
    const CatalogEntry curated = entryFor(dropbox, Provider::curated, Channel::direct, "200.1");
    const auto kept =
        applyPublisherReleaseSources({sameBuild, otherBuild, noBuild, curated, anchor},
                                     "com.getDropbox.dropbox", publishers, {});
    EXPECT_EQ(kept, (std::vector<CatalogEntry>{sameBuild, noBuild, anchor}));
    // Without a configured publisher team there is no anchor and nothing changes.
    EXPECT_EQ(applyPublisherReleaseSources({otherBuild, anchor}, dropbox, {}, {}).size(), 2U);

    CatalogEntry official = entryFor("com.nekki.cascadeur", Provider::hosted, Channel::direct);
    official.evidenceProviderIdentifiers = {"Cascadeur official Mac release"};
    const CatalogEntry unofficial =
        entryFor("com.nekki.cascadeur", Provider::curated, Channel::direct);
    EXPECT_TRUE(applyPublisherReleaseSources({unofficial}, "com.nekki.cascadeur", {}, {}).empty());
    EXPECT_EQ(applyPublisherReleaseSources({unofficial, official}, "com.nekki.cascadeur", {}, {}),
              std::vector<CatalogEntry>{official});

    const std::string teams = "com.microsoft.teams2";
    const CatalogEntry hostedTeams = entryFor(teams, Provider::hosted, Channel::direct);
    const CatalogEntry unconfirmed = caskEntry(teams, "microsoft-teams", false);
    const auto isHosted = [](const CatalogEntry& e) { return e.provider == Provider::hosted; };
    EXPECT_EQ(applyPublisherReleaseSources({unconfirmed, hostedTeams}, "com.microsoft.Teams2", {},
                                           isHosted),
              std::vector<CatalogEntry>{hostedTeams});
    EXPECT_EQ(applyPublisherReleaseSources({unconfirmed}, teams, {}, isHosted).size(), 1U);
}

// ---- Channel and status ----

TEST(CatalogChannelTest, Routes) {
    CatalogResolver resolver;
    resolver.publishers.dockerTeamIdentifier = "DOCKER1234";
    resolver.publishers.dockerDownloadHost = "desktop.docker.example";
    const auto channel = [&](Source source, std::string_view id, std::string_view path,
                             std::optional<CatalogEntry> entry,
                             std::optional<URL> appcast = std::nullopt) {
        return resolver.catalogUpdateChannel(source, id, path, std::nullopt, appcast, entry);
    };
    EXPECT_EQ(channel(Source::testFlight, "a.b", "/A.app", std::nullopt), Channel::unknown);
    EXPECT_EQ(channel(Source::direct, "a.b", "/A.app", std::nullopt), Channel::direct);
    EXPECT_EQ(channel(Source::direct, "a.b", "/A.app", std::nullopt, url("https://a.example/f")),
              Channel::sparkle);
    EXPECT_EQ(channel(Source::homebrew, "wget", "homebrew-formula:wget", std::nullopt),
              Channel::homebrewFormula);
    EXPECT_EQ(channel(Source::homebrew, "a.b", "/A.app", std::nullopt), Channel::unknown);
    EXPECT_EQ(channel(Source::appStore, "com.microsoft.Word", "/A.app", std::nullopt),
              Channel::appStore);
    EXPECT_EQ(channel(Source::direct, "com.microsoft.Word", "/A.app", std::nullopt),
              Channel::microsoftAutoUpdate);
    EXPECT_EQ(channel(Source::direct, "com.microsoft.Word", "/A.app",
                      caskEntry("com.microsoft.Word", "microsoft-word", true)),
              Channel::homebrewCask);
    EXPECT_EQ(channel(Source::direct, "com.microsoft.edgemac.Beta", "/A.app", std::nullopt),
              Channel::microsoftEdgeUpdater);
    EXPECT_EQ(resolver.catalogUpdateChannel(Source::direct, "com.google.Chrome", "/A.app",
                                            std::string("com.google.Chrome"), std::nullopt,
                                            std::nullopt),
              Channel::googleSoftwareUpdate);
    // An unconfirmed cask whose policy needs package-manager ownership routes directly.
    CatalogEntry owned = caskEntry("a.b", "ab", false);
    CatalogUpdatePolicy ownership;
    ownership.requiresPackageManagerOwnership = true;
    owned.updatePolicy = ownership;
    EXPECT_EQ(channel(Source::direct, "a.b", "/A.app", owned), Channel::direct);
    EXPECT_EQ(channel(Source::direct, "a.b", "/A.app", caskEntry("a.b", "ab", false)),
              Channel::homebrewCask);

    CatalogEntry docker = entryFor("com.docker.docker", Provider::hosted, Channel::direct);
    docker.expectedBundleIdentifier = "com.docker.docker";
    docker.expectedTeamIdentifier = "DOCKER1234";
    docker.artifactNotarizationStatus = AppInventoryItem::ArtifactNotarizationStatus::notarized;
    docker.expectedUpdateSHA256 = std::string(64, 'd');
    const std::string base = "https://desktop.docker.example";
    const std::string path = "/mac/main/arm64/187/Docker.dmg";
    for (const auto& [text, expected] : std::vector<std::pair<std::string, Channel>>{
             {base + path, Channel::direct},
             {"https://desktop.docker.example:443" + path, Channel::direct},
             {base + path + "?x=1", Channel::dockerDesktop},
             {"https://desktop.docker.example:8443" + path, Channel::dockerDesktop},
             {"https://user@desktop.docker.example" + path, Channel::dockerDesktop},
             {base + "/mac/main/arm64/187/Other.dmg", Channel::dockerDesktop},
             {"http://desktop.docker.example" + path, Channel::dockerDesktop},
         }) {
        docker.updateDownloadURL = url(text);
        EXPECT_EQ(channel(Source::direct, "com.docker.docker", "/Docker.app", docker), expected)
            << text;
    }
    EXPECT_EQ(channel(Source::direct, "com.docker.docker", "/Docker.app", std::nullopt),
              Channel::dockerDesktop);
}

TEST(CatalogStatusTest, ByPolicyAndChannel) {
    Status vendorAnswer = Status::unknown;
    bool trails = false;
    CatalogResolver resolver;
    resolver.rules.vendorRuleUpdateStatus =
        [&](Channel, std::string_view, std::string_view, std::string_view,
            const std::optional<CatalogEntry>&) { return vendorAnswer; };
    resolver.rules.catalogEntryTrailsInstalledCopy = [&](std::string_view, std::string_view,
                                                         const std::optional<CatalogEntry>&) {
        return trails;
    };
    const auto status = [&](Channel channel, std::optional<CatalogEntry> entry,
                            std::string_view id = "a.b") {
        return resolver.catalogUpdateStatus(channel, id, "1.0", "", entry);
    };
    CatalogUpdatePolicy vendorManaged;
    vendorManaged.management = CatalogUpdatePolicy::Management::vendorManaged;
    CatalogEntry curated = entryFor("a.b", Provider::curated, Channel::direct);
    curated.updatePolicy = vendorManaged;

    vendorAnswer = Status::unknown;
    EXPECT_EQ(status(Channel::direct, curated), Status::selfManaged);
    vendorAnswer = Status::updateAvailable;
    EXPECT_EQ(status(Channel::direct, curated), Status::updateAvailable);
    vendorAnswer = Status::current;
    EXPECT_EQ(status(Channel::direct, curated), Status::current);
    CatalogEntry unconfirmedCask = caskEntry("a.b", "ab", false);
    CatalogUpdatePolicy ownership = vendorManaged;
    ownership.requiresPackageManagerOwnership = true;
    unconfirmedCask.updatePolicy = ownership;
    unconfirmedCask.homebrewCaskAutoUpdates = true;
    EXPECT_EQ(status(Channel::direct, unconfirmedCask), Status::selfManaged);
    // Without an entry the standard policy applies and the vendor rule decides.
    EXPECT_EQ(status(Channel::direct, std::nullopt), Status::current);

    CatalogUpdatePolicy discontinued;
    discontinued.management = CatalogUpdatePolicy::Management::metadataOnly;
    discontinued.discontinuation =
        CatalogUpdatePolicy::Discontinuation{"Next", url("https://next.example"), {}, {}};
    CatalogEntry gone = entryFor("a.b", Provider::curated, Channel::direct);
    gone.updatePolicy = discontinued;
    EXPECT_EQ(status(Channel::direct, gone), Status::discontinued);

    CatalogEntry offer = entryFor("a.b", Provider::appStoreAvailableUpdate, Channel::appStore);
    vendorAnswer = Status::current;
    EXPECT_EQ(status(Channel::appStore, offer), Status::updateAvailable);
    trails = true;
    EXPECT_EQ(status(Channel::appStore, offer), Status::appStoreManaged);
    trails = false;
    EXPECT_EQ(status(Channel::appStore, entryFor("a.b", Provider::appStore, Channel::appStore)),
              Status::appStoreManaged);

    vendorAnswer = Status::unknown;
    curated.updatePolicy.reset();
    EXPECT_EQ(status(Channel::sparkle, curated), Status::selfManaged);
    EXPECT_EQ(status(Channel::direct, curated), Status::unknown);
    vendorAnswer = Status::updateAvailable;
    EXPECT_EQ(status(Channel::npm, curated), Status::unknown);
    EXPECT_EQ(status(Channel::system, curated), Status::systemManaged);
    EXPECT_EQ(status(Channel::direct, curated, "org.python.IDLE"), Status::unsupported);
    EXPECT_EQ(status(Channel::direct, curated, "com.google.drivefs.shortcuts.Docs"),
              Status::current);

    AppVersionMetadata held;
    held.marketingVersion = "2.0";
    held.isActionable = false;
    CatalogEntry notActionable = curated;
    notActionable.versionMetadata = held;
    EXPECT_EQ(status(Channel::direct, notActionable), Status::current);
    notActionable.latestVersion.reset();
    EXPECT_EQ(status(Channel::direct, notActionable), Status::unknown);
}

TEST(CatalogOwnershipTest, ChromeClaimOfTheSameReleasePreventsOwnership) {
    CatalogResolver resolver;
    resolver.rules.candidateVouchesForHomebrewClaim =
        [](const CatalogEvidenceCandidate&, const UpdateEvidence&, const std::set<std::string>&) {
            return true;
        };
    UpdateEvidence selected;
    selected.claim = UpdateEvidence::Claim::updateAvailable;
    selected.latestVersion = "120.0";
    CatalogEvidenceCandidate chrome{
        entryFor("com.google.Chrome", Provider::google, Channel::direct), Channel::direct,
        Status::updateAvailable, selected};
    const UpdateDecision decision{selected, std::nullopt, false};
    EXPECT_TRUE(resolver.establishesHomebrewOwnership({chrome}, decision));
    resolver.rules.isGoogleChromeCatalogEntry = [](const CatalogEntry& e) {
        return e.provider == Provider::google;
    };
    EXPECT_FALSE(resolver.establishesHomebrewOwnership({chrome}, decision));
    UpdateEvidence current = selected;
    current.claim = UpdateEvidence::Claim::current;
    EXPECT_FALSE(resolver.establishesHomebrewOwnership({}, UpdateDecision{current, {}, false}));
}

// ---- Evidence keys and version claims (built-in rules) ----

TEST(CatalogRulesTest, DecisionLogKeyAndVersionClaims) {
    UpdateEvidence evidence;
    evidence.sourceID = "S";
    evidence.claim = UpdateEvidence::Claim::updateAvailable;
    evidence.authority = UpdateEvidence::Authority::reviewedSource;
    evidence.reasonCode = UpdateEvidence::ReasonCode::catalogMarketingVersion;
    EXPECT_EQ(decisionLogKey(evidence),
              "S:claim=updateAvailable:authority=reviewedSource:reason=catalogMarketingVersion:"
              "error=false");

    using Texts = std::vector<std::optional<std::string>>;
    UpdateEvidence target;
    target.latestVersion = "2.0";
    EXPECT_TRUE(versionClaimsMatch(Texts{" 2.0 "}, Texts{"7"}, target));
    EXPECT_TRUE(versionClaimsMatch(Texts{"2.0-beta,55"}, {}, target)); // numeric alias
    target.versionEvidence.applicationBuild = "200";
    EXPECT_FALSE(versionClaimsMatch(Texts{"2.0"}, Texts{"200", "201"}, target));
    EXPECT_TRUE(versionClaimsMatch(Texts{"2.0"}, Texts{"200"}, target));
    EXPECT_TRUE(versionClaimsMatch(Texts{"2.0"}, {}, target));
    UpdateEvidence buildOnly;
    buildOnly.latestBuild = "456";
    EXPECT_TRUE(versionClaimsMatch(Texts{"1.2.3,456"}, {}, buildOnly));
    EXPECT_FALSE(versionClaimsMatch(Texts{"1.2.3,457"}, {}, buildOnly));
    EXPECT_FALSE(versionClaimsMatch(Texts{"1.0"}, Texts{"1"}, UpdateEvidence{}));
}

TEST(CatalogRulesTest, DefaultEvidenceOfAnEntry) {
    const auto rules = CatalogResolutionRules::defaults();
    const auto artifact = InstalledArtifact::fromValues(
        "item", "/A.app", InstalledApplicationIdentity{"a.b", "direct", {}, {}},
        std::set<std::string>{}, "1.0", "");
    CatalogEntry cask = caskEntry("a.b", "ab", false);
    cask.latestBuild = "   ";
    cask.homebrewCaskVersion = "2.0,9";
    const auto discovery =
        rules.updateEvidence(cask, artifact, Channel::homebrewCask, Status::unknown);
    EXPECT_EQ(discovery.authority, UpdateEvidence::Authority::discovery);
    EXPECT_EQ(discovery.sourceOwnership, UpdateEvidence::SourceOwnership::discovery);
    EXPECT_EQ(discovery.reasonCode, UpdateEvidence::ReasonCode::reviewedDiscovery);
    EXPECT_EQ(discovery.sourceID, "Homebrew Cask:ab");
    EXPECT_EQ(discovery.versionEvidence.packageVersion, "2.0,9");
    EXPECT_EQ(discovery.versionEvidence.receiptVersion, std::nullopt);
    const auto available =
        rules.updateEvidence(cask, artifact, Channel::homebrewCask, Status::requiresAdministrator);
    EXPECT_EQ(available.claim, UpdateEvidence::Claim::updateAvailable);
    const auto build =
        rules.updateEvidence(cask, artifact, Channel::homebrewCask, Status::updateAvailable);
    EXPECT_EQ(build.reasonCode, UpdateEvidence::ReasonCode::catalogApplicationBuild);
    EXPECT_EQ(build.latestBuild, std::nullopt);
    cask.confirmsHomebrewCaskInstallation = true;
    const auto confirmed =
        rules.updateEvidence(cask, artifact, Channel::homebrewCask, Status::current);
    EXPECT_EQ(confirmed.authority, UpdateEvidence::Authority::reviewedSource);
    EXPECT_EQ(confirmed.sourceOwnership, UpdateEvidence::SourceOwnership::confirmed);
    EXPECT_EQ(confirmed.reasonCode, UpdateEvidence::ReasonCode::confirmedSourceOwnership);
    EXPECT_EQ(confirmed.versionEvidence.receiptVersion, "2.0,9");
    const auto offer =
        rules.updateEvidence(entryFor("a.b", Provider::appStoreAvailableUpdate, Channel::appStore),
                             artifact, Channel::appStore, Status::sourceConflict);
    EXPECT_EQ(offer.authority, UpdateEvidence::Authority::localAuthority);
    EXPECT_EQ(offer.claim, UpdateEvidence::Claim::unknown);
    EXPECT_EQ(offer.updateAuthority, UpdateEvidence::UpdateAuthority::automatic);
}

} // namespace
} // namespace veltrane
