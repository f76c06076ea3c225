#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AndroidStudioComponentIdentity.h"
#include "Veltrane/Model/BlackmagicInstallerOwnership.h"
#include "Veltrane/Model/EdenForgejoInstallPolicy.h"
#include "Veltrane/Model/FileUtilsEdition.h"

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::roundTrip;

URL url(std::string_view text) {
    return *URL::fromString(text);
}

// --- Forgejo install policy ---

const std::string edenPolicyText =
    R"({"host":"git.example.org","repository":"eden-emu/eden","repositoryID":2,)"
    R"("releaseURL":"https://git.example.org/eden-emu/eden/releases/tag/v1.2.3",)"
    R"("downloadURL":"https://dl.example.org/v1.2.3/Eden-macOS-v1.2.3.tar.gz",)"
    R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
    R"("size":123456789,"version":"1.2.3","build":"v1.2.3",)"
    R"("targetCodeDirectoryHash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
    R"("minimumSystemVersion":"15.0","archiveExtension":"tar.gz",)"
    R"("releases":[{"codeDirectoryHash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
    R"("version":"1.2.3","build":"v1.2.3"},)"
    R"({"codeDirectoryHash":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",)"
    R"("version":"1.2.2","build":"v1.2.2"}]})";

TEST(EdenForgejoInstallPolicy, DecodesEveryFieldAndRoundTrips) {
    const auto policy = decodeFromString<EdenForgejoInstallPolicy>(edenPolicyText);
    EXPECT_EQ(policy.host, "git.example.org");
    EXPECT_EQ(policy.repositoryID, 2);
    EXPECT_EQ(policy.releaseURL, url("https://git.example.org/eden-emu/eden/releases/tag/v1.2.3"));
    EXPECT_EQ(policy.downloadURL, url("https://dl.example.org/v1.2.3/Eden-macOS-v1.2.3.tar.gz"));
    EXPECT_EQ(policy.size, 123456789);
    EXPECT_EQ(policy.archiveExtension, "tar.gz");
    ASSERT_EQ(policy.releases.size(), 2u);
    EXPECT_EQ(policy.releases[1],
              (ReviewedInstalledExecutable{.codeDirectoryHash = std::string(40, 'b'),
                                           .version = "1.2.2",
                                           .build = "v1.2.2"}));
    EXPECT_EQ(roundTrip(policy), policy);
    EXPECT_EQ(encodeToJSON(policy), parseJSON(edenPolicyText)); // same keys, same order

    // Without an archive extension the key is left out and reads back absent.
    auto minimal = policy;
    minimal.archiveExtension.reset();
    minimal.releases.clear();
    const JSON encoded = encodeToJSON(minimal);
    EXPECT_FALSE(encoded.contains("archiveExtension"));
    EXPECT_EQ(decodeFromJSON<EdenForgejoInstallPolicy>(encoded), minimal);
    EXPECT_NE(std::hash<EdenForgejoInstallPolicy>{}(minimal),
              std::hash<EdenForgejoInstallPolicy>{}(policy));
}

TEST(EdenForgejoInstallPolicy, FailsAsAWholeOnAMissingOrMistypedKey) {
    const JSON valid = parseJSON(edenPolicyText);
    for (const char* key :
         {"host", "repository", "repositoryID", "releaseURL", "downloadURL", "sha256", "size",
          "version", "build", "targetCodeDirectoryHash", "minimumSystemVersion", "releases"}) {
        SCOPED_TRACE(key);
        JSON json = valid;
        json.erase(key);
        EXPECT_EQ(testing::decodingError<EdenForgejoInstallPolicy>(json).value().kind(),
                  JSONDecodingError::Kind::keyNotFound);
    }
    JSON size = valid;
    size["size"] = "123";
    EXPECT_EQ(testing::decodingError<EdenForgejoInstallPolicy>(size).value().kind(),
              JSONDecodingError::Kind::typeMismatch);
    JSON url = valid;
    url["downloadURL"] = "not a url";
    EXPECT_EQ(testing::decodingError<EdenForgejoInstallPolicy>(url).value().codingPath(),
              "downloadURL");
    JSON release = valid;
    release["releases"][1].erase("build");
    EXPECT_EQ(testing::decodingError<EdenForgejoInstallPolicy>(release).value().codingPath(),
              "releases[1].build");
}

// --- File utility editions ---

TEST(FileUtilsEdition, CodesAsItsExactRawValue) {
    EXPECT_EQ(encodeToString(FileUtilsEdition::sandbox), R"("Sandbox")");
    EXPECT_EQ(encodeToString(FileUtilsEdition::noSandbox), R"("NoSandbox")");
    EXPECT_EQ(decodeFromString<FileUtilsEdition>(R"("NoSandbox")"), FileUtilsEdition::noSandbox);
    EXPECT_EQ(enumFromRawValue<FileUtilsEdition>(std::string_view("sandbox")), std::nullopt);
    EXPECT_EQ(testing::decodingError<FileUtilsEdition>(JSON("No Sandbox")).value().kind(),
              JSONDecodingError::Kind::dataCorrupted);
}

// --- Android Studio component identity ---

TEST(AndroidStudioComponentIdentity, RoundTripsWithAndWithoutInstallationPolicy) {
    const std::string text =
        R"({"kind":"sdk","packageID":"build-tools;35.0.0",)"
        R"("installedPath":"/Users/a/Library/Android/sdk/build-tools/35.0.0",)"
        R"("parentPath":"/Applications/Android Studio.app","parentBuild":"AI-242.23339.11",)"
        R"("repositoryURLs":["https://dl.example.com/android/repository/repository2-3.xml"],)"
        R"("installation":{"sdk":"google_android_cli_v1"}})";
    const auto identity = decodeFromString<AndroidStudioComponentIdentity>(text);
    EXPECT_EQ(identity.kind, AndroidStudioComponentIdentity::Kind::sdk);
    EXPECT_EQ(identity.packageID, "build-tools;35.0.0");
    ASSERT_TRUE(identity.installation);
    EXPECT_EQ(identity.installation->sdk, "google_android_cli_v1");
    EXPECT_EQ(identity.installation->plugins, std::nullopt);
    EXPECT_EQ(encodeToJSON(identity), parseJSON(text));
    EXPECT_EQ(roundTrip(identity), identity);

    AndroidStudioComponentIdentity plugin = identity;
    plugin.kind = AndroidStudioComponentIdentity::Kind::plugin;
    plugin.repositoryURLs = {};
    plugin.installation.reset();
    const JSON encoded = encodeToJSON(plugin);
    EXPECT_EQ(encoded["kind"], "plugin");
    EXPECT_FALSE(encoded.contains("installation"));
    EXPECT_EQ(decodeFromJSON<AndroidStudioComponentIdentity>(encoded), plugin);

    JSON withNull = encoded;
    withNull["installation"] = nullptr;
    EXPECT_EQ(decodeFromJSON<AndroidStudioComponentIdentity>(withNull), plugin);
}

TEST(AndroidStudioComponentIdentity, StrictDecodingFailsTheWholeValue) {
    const JSON valid =
        parseJSON(R"({"kind":"plugin","packageID":"org.example.plugin","installedPath":"/p",)"
                  R"("parentPath":"/a.app","parentBuild":"AI-1.2","repositoryURLs":[]})");
    EXPECT_NO_THROW((void)decodeFromJSON<AndroidStudioComponentIdentity>(valid));

    JSON kind = valid;
    kind["kind"] = "Plugin";
    EXPECT_EQ(testing::decodingError<AndroidStudioComponentIdentity>(kind).value().codingPath(),
              "kind");
    for (const char* key :
         {"kind", "packageID", "installedPath", "parentPath", "parentBuild", "repositoryURLs"}) {
        SCOPED_TRACE(key);
        JSON json = valid;
        json.erase(key);
        EXPECT_EQ(testing::decodingError<AndroidStudioComponentIdentity>(json).value().kind(),
                  JSONDecodingError::Kind::keyNotFound);
    }
    JSON installation = valid;
    installation["installation"] = {{"sdk", 1}};
    EXPECT_EQ(
        testing::decodingError<AndroidStudioComponentIdentity>(installation).value().codingPath(),
        "installation.sdk");
}

// --- Blackmagic ownership ---

BlackmagicRelease release(std::string id, std::optional<std::int64_t> build,
                          std::optional<std::int64_t> beta) {
    return {.releaseId = id + std::string(31, '0'),
            .downloadId = id + std::string(31, 'f'),
            .major = 19,
            .minor = 1,
            .releaseNum = 3,
            .build = build,
            .beta = beta};
}

TEST(BlackmagicInstallerOwnership, RoundTripsWithOfferAndOmitsAbsentFields) {
    BlackmagicInstallerOwnership ownership{
        .product = BlackmagicInstallerOwnership::Product::resolve,
        .bundleIdentifier = "com.blackmagic-design.DaVinciResolve",
        .installedPath = "/Applications/DaVinci Resolve/DaVinci Resolve.app",
        .installedVersion = "19.1.3",
        .installedBuild = "19.1.30007",
        .receiptIdentifiers = {"com.blackmagic-design.ManifestLite"},
        .isComponent = false,
        .checkedAt = fromReferenceSeconds(760000000.5),
        .checkError = "Receipts could not be read.",
        .receiptInspectionFailed = true,
        .resolveOffer =
            BlackmagicResolveOffer{.free = release("a", 7, std::nullopt),
                                   .studio = release("b", std::nullopt, 2),
                                   .selectedEdition = BlackmagicResolveOffer::Edition::studio}};
    const JSON full = encodeToJSON(ownership);
    EXPECT_EQ(full["product"], "resolve");
    EXPECT_EQ(full["checkedAt"], 760000000.5);
    EXPECT_EQ(full["resolveOffer"]["selectedEdition"], "studio");
    EXPECT_FALSE(full["resolveOffer"]["free"].contains("beta"));
    EXPECT_FALSE(full["resolveOffer"]["studio"].contains("build"));
    EXPECT_EQ(roundTrip(ownership), ownership);
    EXPECT_EQ(ownership.resolveOffer->selectedRelease(), ownership.resolveOffer->studio);

    // A stored record without the optional keys reads back with them absent.
    const auto stored = decodeFromString<BlackmagicInstallerOwnership>(
        R"({"product":"raw","bundleIdentifier":"com.blackmagic-design.BlackmagicRawPlayer",)"
        R"("installedPath":"/Applications/Blackmagic RAW/Blackmagic RAW Player.app",)"
        R"("installedVersion":"4.1","installedBuild":"4.1.0","receiptIdentifiers":[],)"
        R"("isComponent":true,"checkedAt":700000000})");
    EXPECT_EQ(stored.product, BlackmagicInstallerOwnership::Product::raw);
    EXPECT_TRUE(stored.isComponent);
    EXPECT_EQ(stored.checkedAt, fromReferenceSeconds(700000000));
    EXPECT_EQ(stored.checkError, std::nullopt);
    EXPECT_EQ(stored.receiptInspectionFailed, std::nullopt);
    EXPECT_EQ(stored.resolveOffer, std::nullopt);
    const JSON rewritten = encodeToJSON(stored);
    for (const char* key : {"checkError", "receiptInspectionFailed", "resolveOffer"}) {
        EXPECT_FALSE(rewritten.contains(key)) << key;
    }
}

TEST(BlackmagicInstallerOwnership, OfferWithoutEditionSelectsTheFreeRelease) {
    const auto offer = decodeFromString<BlackmagicResolveOffer>(
        R"({"free":{"releaseId":"r1","downloadId":"d1","major":20,"minor":0,"releaseNum":0},)"
        R"("studio":{"releaseId":"r2","downloadId":"d2","major":20,"minor":0,"releaseNum":0,)"
        R"("build":12,"beta":null}})");
    EXPECT_EQ(offer.selectedEdition, std::nullopt);
    EXPECT_EQ(offer.selectedRelease().releaseId, "r1");
    EXPECT_EQ(offer.studio.build, 12);
    EXPECT_EQ(offer.studio.beta, std::nullopt);
    EXPECT_EQ(encodeToString(offer.free),
              R"({"releaseId":"r1","downloadId":"d1","major":20,"minor":0,"releaseNum":0})");
}

TEST(BlackmagicInstallerOwnership, StrictDecodingFailsTheWholeValue) {
    const JSON valid = parseJSON(
        R"({"product":"panels","bundleIdentifier":"b","installedPath":"/p","installedVersion":"1",)"
        R"("installedBuild":"1","receiptIdentifiers":["r"],"isComponent":true,"checkedAt":1,)"
        R"("resolveOffer":{"free":{"releaseId":"a","downloadId":"b","major":1,"minor":0,)"
        R"("releaseNum":0},"studio":{"releaseId":"a","downloadId":"b","major":1,"minor":0,)"
        R"("releaseNum":0},"selectedEdition":"free"}})");
    EXPECT_NO_THROW((void)decodeFromJSON<BlackmagicInstallerOwnership>(valid));

    struct Case {
        std::string label;
        JSON json;
        std::string path;
    };
    std::vector<Case> cases;
    cases.push_back({"unknown product", valid, "product"});
    cases.back().json["product"] = "Resolve";
    cases.push_back({"unknown edition", valid, "resolveOffer.selectedEdition"});
    cases.back().json["resolveOffer"]["selectedEdition"] = "pro";
    cases.push_back({"release without major", valid, "resolveOffer.studio.major"});
    cases.back().json["resolveOffer"]["studio"].erase("major");
    cases.push_back({"date as text", valid, "checkedAt"});
    cases.back().json["checkedAt"] = "yesterday";
    cases.push_back({"missing flag", valid, "isComponent"});
    cases.back().json.erase("isComponent");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(testing::decodingError<BlackmagicInstallerOwnership>(c.json).value().codingPath(),
                  c.path);
    }
}

} // namespace
} // namespace veltrane
