#include "Veltrane/Model/CatalogUpdatePolicy.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::decodingError;
using testing::expectEveryFieldCounts;
using testing::expectJSONText;
using testing::expectRequiredKeys;
using Policy = CatalogUpdatePolicy;
using Kind = JSONDecodingError::Kind;

URL url(std::string_view text) {
    return *URL::fromString(text);
}

CatalogSparkleStableChannelPolicy sparklePolicy() {
    return {
        .bundleIdentifier = "com.example.Editor",
        .teamIdentifier = "AB12CD34EF",
        .publicEDKey = "q2Fh0mXw3yQ=",
        .feedURL = url("https://updates.example.com/editor/appcast.xml"),
        .minimumInstalledVersion = "4.2",
        .preferenceKey = "SUUpdateChannel",
        .minimumPreferenceValue = 1,
        .channels = {"beta", "stable"},
    };
}

constexpr std::string_view sparklePolicyText =
    R"({"bundleIdentifier":"com.example.Editor","teamIdentifier":"AB12CD34EF",)"
    R"("publicEDKey":"q2Fh0mXw3yQ=","feedURL":"https:\/\/updates.example.com\/editor\/appcast.xml",)"
    R"("minimumInstalledVersion":"4.2","preferenceKey":"SUUpdateChannel",)"
    R"("minimumPreferenceValue":1,"channels":["beta","stable"]})";

CatalogPluginSource validPluginSource() {
    return {.schemaVersion = 1,
            .id = "example-audio.synths",
            .name = "Example Audio Synths",
            .url = url("https://www.example.com/downloads/synths"),
            .bundleIdentifier = "com.example.audio.Synth",
            .publisherAuthority = "developer_id",
            .teamIdentifier = "AB12CD34EF",
            .packageReceiptIdentifier = std::nullopt};
}

Policy::Discontinuation discontinuation() {
    return {.replacementName = "Example Writer",
            .replacementURL = url("https://example.com/writer"),
            .replacementRecommended = false,
            .publisherNoticeURL = url("https://example.com/news/farewell")};
}

// A policy with every one of the nineteen fields set.
Policy fullPolicy() {
    Policy policy;
    policy.management = Policy::Management::metadataOnly;
    policy.requiresPackageManagerOwnership = true;
    policy.vendorAction = Policy::VendorAction::openIZotopeProductPortal;
    policy.packageManagerCannotInstallAdvertisedVersion = true;
    policy.userTrustedUnsignedGitHubRepository = "owner/tool";
    policy.userTrustedInvalidSignatureSourceHost = "downloads.example.com";
    policy.reviewedReleaseIdentity = ReviewedReleaseIdentityPolicy{
        .bundleIdentifier = "com.example.tool",
        .repository = "owner/tool",
        .repositoryID = 42,
        .allowedPreviousTeamIdentifier = std::nullopt,
        .targetReleaseVersion = "1.2.0",
        .targetBundleVersion = "1.2",
        .targetBundleBuild = "120",
        .targetArchiveSHA256 = std::string(64, 'a'),
        .targetDownloadURL = url("https://github.com/owner/tool/releases/download/1.2.0/t.zip"),
        .releases = {{.codeDirectoryHash = std::string(40, 'b'),
                      .releaseVersion = "1.2.0",
                      .bundleVersion = "1.2",
                      .bundleBuild = "120",
                      .teamIdentifier = std::nullopt}},
    };
    policy.reviewedRepositoryRecognition = ReviewedRepositoryRecognition{
        .bundleIdentifier = "com.example.tool",
        .repository = "owner/tool",
        .repositoryID = 42,
        .signingPolicy = "adhoc",
        .releases = {},
    };
    policy.edenForgejoInstall = EdenForgejoInstallPolicy{
        .host = "git.example.org",
        .repository = "eden/eden",
        .repositoryID = 7,
        .releaseURL = url("https://git.example.org/eden/eden/releases/tag/v1"),
        .downloadURL = url("https://git.example.org/eden/eden/releases/download/v1/e.dmg"),
        .sha256 = std::string(64, 'c'),
        .size = 1024,
        .version = "1",
        .build = "v1",
        .targetCodeDirectoryHash = std::string(40, 'd'),
        .minimumSystemVersion = "13.4",
        .archiveExtension = "dmg",
        .releases = {},
    };
    policy.requiredReleaseChannel = AppReleaseChannel::stable;
    policy.homebrewNativeDiscovery = HomebrewNativeDiscoveryPolicy{
        .version = 1,
        .kind = HomebrewNativeDiscoveryPolicy::Kind::tauri,
        .bundleIdentifier = "com.example.tool",
        .teamIdentifier = "AB12CD34EF",
        .caskToken = "example-tool",
        .feedURLs = {"https://updates.example.com/{{target}}/latest.json"},
        .reviewedAt = "2026-01-02T03:04:05Z",
    };
    policy.discontinuation = discontinuation();
    policy.releaseChannelsByVersion = std::map<std::string, AppReleaseChannel>{
        {"2.0b1", AppReleaseChannel::beta}, {"2.0rc1", AppReleaseChannel::releaseCandidate}};
    policy.sparkleStableChannelPolicy = sparklePolicy();
    policy.androidStudioComponent = AndroidStudioComponentIdentity{
        .kind = AndroidStudioComponentIdentity::Kind::plugin,
        .packageID = "org.example.plugin",
        .installedPath = "/Users/a/Library/Application Support/Google/AndroidStudio/plugins/p",
        .parentPath = "/Applications/Android Studio.app",
        .parentBuild = "AI-241.1",
        .repositoryURLs = {"https://plugins.example.com/"},
        .installation = std::nullopt,
    };
    policy.nestedItem = CatalogNestedItemIdentity{
        .adapter = CatalogInventoryAdapter::obsidian,
        .kind = "plugin",
        .packageID = "example-plugin",
        .installedPath = "/Users/a/Vault/.obsidian/plugins/example-plugin",
        .scopePath = "/Users/a/Vault",
        .parentPath = std::nullopt,
        .hostBundleIdentifier = "md.obsidian",
        .hostTeamIdentifier = "AB12CD34EF",
        .catalogRevision = "r1",
        .vscodeScope = std::nullopt,
        .legacyApplicationIDs = std::vector<std::string>{"obsidian:example-plugin"},
        .pluginInstallationSource = std::nullopt,
        .pluginUpdateRegistry = std::nullopt,
    };
    policy.pythonRuntimeRelease = PythonRuntimeRelease{
        .version = "3.12.4",
        .installedPath = "/Library/Frameworks/Python.framework/Versions/3.12",
        .availability = PythonRuntimeRelease::Availability::sourceOnly,
        .installerURL = std::nullopt,
        .sha256 = std::nullopt,
        .publisherTeamIdentifier = std::nullopt,
    };
    policy.pluginSource = validPluginSource();
    policy.blackmagicInstaller = BlackmagicInstallerOwnership{
        .product = BlackmagicInstallerOwnership::Product::raw,
        .bundleIdentifier = "com.example.raw",
        .installedPath = "/Applications/Example RAW.app",
        .installedVersion = "3.1",
        .installedBuild = "31",
        .receiptIdentifiers = {"com.example.raw.pkg"},
        .isComponent = true,
        .checkedAt = fromReferenceSeconds(789000000.5),
        .checkError = std::nullopt,
        .receiptInspectionFailed = false,
        .resolveOffer = std::nullopt,
    };
    return policy;
}

JSON fullPolicyJSON() {
    return encodeToJSON(fullPolicy());
}

// --- CatalogSparkleStableChannelPolicy ---

TEST(CatalogSparkleStableChannelPolicy, JSONFormRequiresEveryKey) {
    expectJSONText(sparklePolicy(), sparklePolicyText);
    expectRequiredKeys<CatalogSparkleStableChannelPolicy>(
        sparklePolicyText,
        {"bundleIdentifier", "teamIdentifier", "publicEDKey", "feedURL", "minimumInstalledVersion",
         "preferenceKey", "minimumPreferenceValue", "channels"});

    JSON json = parseJSON(sparklePolicyText);
    json["preferenceKey"] = nullptr;
    EXPECT_EQ(decodingError<CatalogSparkleStableChannelPolicy>(json)->kind(), Kind::valueNotFound);
    json = parseJSON(sparklePolicyText);
    json["minimumPreferenceValue"] = "1";
    EXPECT_EQ(decodingError<CatalogSparkleStableChannelPolicy>(json)->kind(), Kind::typeMismatch);
}

TEST(CatalogSparkleStableChannelPolicy, ChannelsAreASetKeptAsReceived) {
    JSON json = parseJSON(sparklePolicyText);
    json["channels"] = JSON::array({"Nightly", "beta", "beta", "stable"});
    const auto decoded = decodeFromJSON<CatalogSparkleStableChannelPolicy>(json);
    EXPECT_EQ(decoded.channels, (std::set<std::string>{"Nightly", "beta", "stable"}));

    json["channels"] = JSON::array({"stable", "beta"});
    EXPECT_EQ(decodeFromJSON<CatalogSparkleStableChannelPolicy>(json), sparklePolicy());
}

TEST(CatalogSparkleStableChannelPolicy, EveryFieldCounts) {
    using P = CatalogSparkleStableChannelPolicy;
    expectEveryFieldCounts<P>(
        sparklePolicy(), {
                             [](P& p) { p.bundleIdentifier = "com.example.Other"; },
                             [](P& p) { p.teamIdentifier = "ZZ12CD34EF"; },
                             [](P& p) { p.publicEDKey = "other"; },
                             [](P& p) { p.feedURL = url("https://updates.example.com/other.xml"); },
                             [](P& p) { p.minimumInstalledVersion = "4.3"; },
                             [](P& p) { p.preferenceKey = "OtherKey"; },
                             [](P& p) { p.minimumPreferenceValue = 2; },
                             [](P& p) { p.channels.erase("beta"); },
                         });
}

// --- Discontinuation ---

TEST(CatalogUpdatePolicyDiscontinuation, JSONForm) {
    expectJSONText(discontinuation(),
                   R"({"replacementName":"Example Writer",)"
                   R"("replacementURL":"https:\/\/example.com\/writer",)"
                   R"("replacementRecommended":false,)"
                   R"("publisherNoticeURL":"https:\/\/example.com\/news\/farewell"})");

    const Policy::Discontinuation minimal{.replacementName = "Example Writer",
                                          .replacementURL = url("https://example.com/writer"),
                                          .replacementRecommended = std::nullopt,
                                          .publisherNoticeURL = std::nullopt};
    constexpr std::string_view minimalText =
        R"({"replacementName":"Example Writer","replacementURL":"https:\/\/example.com\/writer"})";
    expectJSONText(minimal, minimalText);
    expectRequiredKeys<Policy::Discontinuation>(minimalText, {"replacementName", "replacementURL"});
    EXPECT_EQ(
        decodeFromString<Policy::Discontinuation>(
            R"({"replacementName":"Example Writer","replacementURL":"https://example.com/writer",)"
            R"("replacementRecommended":null,"publisherNoticeURL":null})"),
        minimal);
}

TEST(CatalogUpdatePolicyDiscontinuation, EveryFieldCounts) {
    using D = Policy::Discontinuation;
    expectEveryFieldCounts<D>(discontinuation(),
                              {
                                  [](D& d) { d.replacementName = "Other"; },
                                  [](D& d) { d.replacementURL = url("https://example.com/other"); },
                                  [](D& d) { d.replacementRecommended = std::nullopt; },
                                  [](D& d) { d.publisherNoticeURL = std::nullopt; },
                              });
}

TEST(CatalogUpdatePolicyDiscontinuation, HasUsableReplacement) {
    struct Case {
        std::string name;
        std::string address;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"Example Writer", "https://example.com/writer", true},
        {"  Example Writer\n", "HTTPS://example.com/writer", true},
        {"", "https://example.com/writer", false},
        {"   ", "https://example.com/writer", false},
        {"\n\t", "https://example.com/writer", false},
        {"Example Writer", "http://example.com/writer", false},
        {"Example Writer", "ftp://example.com/writer", false},
        {"Example Writer", "https:/writer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " at " + c.address);
        const Policy::Discontinuation d{.replacementName = c.name,
                                        .replacementURL = url(c.address),
                                        .replacementRecommended = true,
                                        .publisherNoticeURL = std::nullopt};
        EXPECT_EQ(d.hasUsableReplacement(), c.expected);
    }
}

// --- CatalogUpdatePolicy: JSON ---

TEST(CatalogUpdatePolicy, EmptyObjectGivesDefaultsAndWritesThreeKeys) {
    constexpr std::string_view defaultText =
        R"({"management":"standard","requiresPackageManagerOwnership":false,)"
        R"("packageManagerCannotInstallAdvertisedVersion":false})";
    const auto decoded = decodeFromString<Policy>("{}");
    EXPECT_EQ(decoded, Policy{});
    EXPECT_EQ(encodeToString(decoded), defaultText);
    expectJSONText(Policy{}, defaultText);

    // Null reads like a missing key, for the defaulted fields as for the optional ones.
    EXPECT_EQ(
        decodeFromString<Policy>(
            R"({"management":null,"requiresPackageManagerOwnership":null,)"
            R"("packageManagerCannotInstallAdvertisedVersion":null,"vendorAction":null,)"
            R"("discontinuation":null,"sparkleStableChannelPolicy":null,"pluginSource":null})"),
        Policy{});
}

TEST(CatalogUpdatePolicy, FullPolicyRoundTripsUnderTheFieldNames) {
    const JSON json = fullPolicyJSON();
    EXPECT_EQ(decodeFromJSON<Policy>(json), fullPolicy());

    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "management",
                        "requiresPackageManagerOwnership",
                        "vendorAction",
                        "packageManagerCannotInstallAdvertisedVersion",
                        "userTrustedUnsignedGitHubRepository",
                        "userTrustedInvalidSignatureSourceHost",
                        "reviewedReleaseIdentity",
                        "reviewedRepositoryRecognition",
                        "edenForgejoInstall",
                        "requiredReleaseChannel",
                        "homebrewNativeDiscovery",
                        "discontinuation",
                        "releaseChannelsByVersion",
                        "sparkleStableChannelPolicy",
                        "androidStudioComponent",
                        "nestedItem",
                        "pythonRuntimeRelease",
                        "pluginSource",
                        "blackmagicInstaller",
                    }));
    EXPECT_EQ(json["management"], "metadata_only");
    EXPECT_EQ(json["vendorAction"], "open_izotope_product_portal");
    EXPECT_EQ(json["requiredReleaseChannel"], "stable");
    EXPECT_EQ(json["releaseChannelsByVersion"],
              JSON({{"2.0b1", "beta"}, {"2.0rc1", "release_candidate"}}));
}

TEST(CatalogUpdatePolicy, EnumerationRawValues) {
    struct Case {
        const char* key;
        const char* raw;
        std::function<bool(const Policy&)> holds;
    };
    const std::vector<Case> cases = {
        {"management", "standard",
         [](const Policy& p) { return p.management == Policy::Management::standard; }},
        {"management", "vendor_managed",
         [](const Policy& p) { return p.management == Policy::Management::vendorManaged; }},
        {"management", "metadata_only",
         [](const Policy& p) { return p.management == Policy::Management::metadataOnly; }},
        {"vendorAction", "open_application",
         [](const Policy& p) { return p.vendorAction == Policy::VendorAction::openApplication; }},
        {"vendorAction", "open_homepage",
         [](const Policy& p) { return p.vendorAction == Policy::VendorAction::openHomepage; }},
        {"vendorAction", "open_native_access",
         [](const Policy& p) { return p.vendorAction == Policy::VendorAction::openNativeAccess; }},
        {"vendorAction", "open_izotope_product_portal",
         [](const Policy& p) {
             return p.vendorAction == Policy::VendorAction::openIZotopeProductPortal;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.raw);
        const JSON json = {{c.key, c.raw}};
        const auto decoded = decodeFromJSON<Policy>(json);
        EXPECT_TRUE(c.holds(decoded));
        EXPECT_EQ(encodeToJSON(decoded)[c.key], c.raw);
    }
}

TEST(CatalogUpdatePolicy, StrictValuesFailTheWholePolicy) {
    struct Case {
        std::string label;
        std::function<void(JSON&)> change;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"management in other letter case", [](JSON& j) { j["management"] = "Vendor_Managed"; },
         Kind::dataCorrupted},
        {"unknown vendor action", [](JSON& j) { j["vendorAction"] = "open_store"; },
         Kind::dataCorrupted},
        {"unknown required channel", [](JSON& j) { j["requiredReleaseChannel"] = "Stable"; },
         Kind::dataCorrupted},
        {"unknown channel of a version",
         [](JSON& j) { j["releaseChannelsByVersion"]["3.0a1"] = "alpha"; }, Kind::dataCorrupted},
        {"flag as a string", [](JSON& j) { j["requiresPackageManagerOwnership"] = "true"; },
         Kind::typeMismatch},
        {"trusted repository as a number",
         [](JSON& j) { j["userTrustedUnsignedGitHubRepository"] = 1; }, Kind::typeMismatch},
        {"discontinuation without replacement URL",
         [](JSON& j) { j["discontinuation"].erase("replacementURL"); }, Kind::keyNotFound},
        {"discontinuation without replacement name",
         [](JSON& j) { j["discontinuation"].erase("replacementName"); }, Kind::keyNotFound},
        {"discontinuation flag of the wrong type",
         [](JSON& j) { j["discontinuation"]["replacementRecommended"] = "yes"; },
         Kind::typeMismatch},
        {"nested item that does not decode", [](JSON& j) { j["nestedItem"].erase("packageID"); },
         Kind::keyNotFound},
        {"Python runtime release of the wrong type",
         [](JSON& j) { j["pythonRuntimeRelease"] = JSON::array(); }, Kind::typeMismatch},
        {"Blackmagic installer that does not decode",
         [](JSON& j) { j["blackmagicInstaller"].erase("product"); }, Kind::keyNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JSON json = fullPolicyJSON();
        c.change(json);
        const auto error = decodingError<Policy>(json);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
    }
    EXPECT_EQ(decodingError<Policy>(JSON::array())->kind(), Kind::typeMismatch);
}

TEST(CatalogUpdatePolicy, UnusableSparkleRuleOrPluginSourceIsDropped) {
    struct Case {
        std::string label;
        std::function<void(JSON&)> change;
        std::function<void(Policy&)> expectedChange;
    };
    const auto noSparkleRule = [](Policy& p) { p.sparkleStableChannelPolicy.reset(); };
    const auto noPluginSource = [](Policy& p) { p.pluginSource.reset(); };
    const std::vector<Case> cases = {
        {"Sparkle rule without a key",
         [](JSON& j) { j["sparkleStableChannelPolicy"].erase("preferenceKey"); }, noSparkleRule},
        {"Sparkle rule with a null",
         [](JSON& j) { j["sparkleStableChannelPolicy"]["channels"] = nullptr; }, noSparkleRule},
        {"Sparkle rule with a bad feed URL",
         [](JSON& j) { j["sparkleStableChannelPolicy"]["feedURL"] = 5; }, noSparkleRule},
        {"Sparkle rule that is no object",
         [](JSON& j) { j["sparkleStableChannelPolicy"] = "pinned"; }, noSparkleRule},
        {"plug-in source that does not decode", [](JSON& j) { j["pluginSource"].erase("url"); },
         noPluginSource},
        {"plug-in source that is no object", [](JSON& j) { j["pluginSource"] = true; },
         noPluginSource},
        {"plug-in source of an unsupported schema",
         [](JSON& j) { j["pluginSource"]["schemaVersion"] = 2; }, noPluginSource},
        {"plug-in source over plain HTTP",
         [](JSON& j) { j["pluginSource"]["url"] = "http://www.example.com/downloads/synths"; },
         noPluginSource},
        {"unknown keys are ignored",
         [](JSON& j) {
             j["futureField"] = {{"a", 1}};
         },
         [](Policy&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JSON json = fullPolicyJSON();
        c.change(json);
        Policy expected = fullPolicy();
        c.expectedChange(expected);
        EXPECT_EQ(decodeFromJSON<Policy>(json), expected);
    }
}

TEST(CatalogUpdatePolicy, EveryFieldCounts) {
    Policy base = fullPolicy();
    expectEveryFieldCounts<Policy>(
        base,
        {
            [](Policy& p) { p.management = Policy::Management::vendorManaged; },
            [](Policy& p) { p.requiresPackageManagerOwnership = false; },
            [](Policy& p) { p.vendorAction = Policy::VendorAction::openHomepage; },
            [](Policy& p) { p.packageManagerCannotInstallAdvertisedVersion = false; },
            [](Policy& p) { p.userTrustedUnsignedGitHubRepository = "owner/other"; },
            [](Policy& p) { p.userTrustedInvalidSignatureSourceHost.reset(); },
            [](Policy& p) { p.reviewedReleaseIdentity->repositoryID = 43; },
            [](Policy& p) { p.reviewedRepositoryRecognition->signingPolicy = "other"; },
            [](Policy& p) { p.edenForgejoInstall->size = 2048; },
            [](Policy& p) { p.requiredReleaseChannel = AppReleaseChannel::beta; },
            [](Policy& p) { p.homebrewNativeDiscovery->caskToken = "other"; },
            [](Policy& p) { p.discontinuation->replacementRecommended = true; },
            [](Policy& p) { (*p.releaseChannelsByVersion)["2.0b1"] = AppReleaseChannel::stable; },
            [](Policy& p) { p.sparkleStableChannelPolicy->channels.insert("alpha"); },
            [](Policy& p) { p.androidStudioComponent->parentBuild = "AI-241.2"; },
            [](Policy& p) { p.nestedItem->catalogRevision = "r2"; },
            [](Policy& p) { p.pythonRuntimeRelease->version = "3.12.5"; },
            [](Policy& p) { p.pluginSource->name = "Other"; },
            [](Policy& p) { p.blackmagicInstaller->isComponent = false; },
        });
}

// --- CatalogUpdatePolicy: built-in defaults ---

TEST(CatalogUpdatePolicy, EffectivePolicyWithoutStoredPolicy) {
    struct Case {
        std::string bundleIdentifier;
        Policy::Management management;
        std::optional<Policy::VendorAction> vendorAction;
        bool requiresPackageManagerOwnership;
    };
    using M = Policy::Management;
    constexpr auto open = Policy::VendorAction::openApplication;
    const std::vector<Case> cases = {
        {"us.zoom.xos", M::vendorManaged, open, false},
        {"US.Zoom.XOS", M::vendorManaged, open, false},
        {"com.adobe.acc.AdobeCreativeCloud", M::vendorManaged, open, true},
        {"net.maxon.cinema4d", M::standard, std::nullopt, true},
        {"com.zerotier.ZeroTier-UI", M::standard, std::nullopt, true},
        {"com.example.editor", M::standard, std::nullopt, false},
        {"", M::standard, std::nullopt, false},
        // No trimming: stray white space is a different identifier.
        {" us.zoom.xos", M::standard, std::nullopt, false},
        {"us.zoom.xos.helper", M::standard, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier);
        Policy expected;
        expected.management = c.management;
        expected.vendorAction = c.vendorAction;
        expected.requiresPackageManagerOwnership = c.requiresPackageManagerOwnership;
        EXPECT_EQ(Policy::effectivePolicy(c.bundleIdentifier, std::nullopt), expected);
    }
    for (const auto identifier : Policy::vendorManagedBundleIdentifiers) {
        SCOPED_TRACE(std::string(identifier));
        const auto policy = Policy::effectivePolicy(identifier, std::nullopt);
        EXPECT_EQ(policy.management, M::vendorManaged);
        EXPECT_EQ(policy.vendorAction, open);
    }
}

TEST(CatalogUpdatePolicy, StoredPolicyIsReturnedUnchanged) {
    Policy stored;
    stored.requiredReleaseChannel = AppReleaseChannel::beta;
    EXPECT_EQ(Policy::effectivePolicy("com.spotify.client", stored), stored);
    EXPECT_EQ(Policy::effectivePolicy("com.adobe.acc.adobecreativecloud", stored), stored);
    EXPECT_EQ(Policy::effectivePolicy("com.example.editor", fullPolicy()), fullPolicy());
}

} // namespace
} // namespace veltrane
