#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Model/ReviewedReleaseIdentity.h"
#include "Veltrane/Model/RuntimeOwnerUpdateQualification.h"
#include "Veltrane/Model/UnsignedVendorQualification.h"
#include "Veltrane/Model/UpdatePublisherIdentity.h"

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::decodingError;
using testing::expectEveryFieldCounts;
using testing::expectJSONText;
using testing::expectRequiredKeys;

URL url(std::string_view text) {
    return *URL::fromString(text);
}

const std::string hash40 = "0123456789abcdef0123456789abcdef01234567";
const std::string sha64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// --- Publisher identity ---

const UpdatePublisherIdentity publisher{
    .bundleIdentifier = "com.example.Tool",
    .teamIdentifier = "ABCDE12345",
    .githubRepositoryID = 4242,
    .githubRepositoryFullName = "example/tool",
};
constexpr std::string_view publisherJSON =
    R"({"bundleIdentifier":"com.example.Tool","teamIdentifier":"ABCDE12345",)"
    R"("githubRepositoryID":4242,"githubRepositoryFullName":"example\/tool"})";

TEST(UpdatePublisherIdentityTest, CodesAsAnObjectWithAnIntegerRepositoryID) {
    expectJSONText(publisher, publisherJSON);
    expectRequiredKeys<UpdatePublisherIdentity>(
        publisherJSON,
        {"bundleIdentifier", "teamIdentifier", "githubRepositoryID", "githubRepositoryFullName"});
}

TEST(UpdatePublisherIdentityTest, RefusesValuesOfTheWrongType) {
    for (const auto& [key, value] :
         {std::pair{"githubRepositoryID", JSON("4242")},
          std::pair{"githubRepositoryID", JSON(4242.5)}, std::pair{"teamIdentifier", JSON(nullptr)},
          std::pair{"bundleIdentifier", JSON(7)}}) {
        SCOPED_TRACE(key);
        JSON json = parseJSON(publisherJSON);
        json[key] = value;
        EXPECT_TRUE(decodingError<UpdatePublisherIdentity>(json).has_value());
    }
}

TEST(UpdatePublisherIdentityTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<UpdatePublisherIdentity>(
        publisher, {
                       [](auto& v) { v.bundleIdentifier = "com.example.tool"; },
                       [](auto& v) { v.teamIdentifier = "ABCDE12346"; },
                       [](auto& v) { v.githubRepositoryID = 4243; },
                       [](auto& v) { v.githubRepositoryFullName = "example/tool2"; },
                   });
}

// --- Reviewed release identities and policies ---

const ReviewedReleaseIdentity signedRelease{
    .codeDirectoryHash = hash40,
    .releaseVersion = "1.4",
    .bundleVersion = "1.4",
    .bundleBuild = "14",
    .teamIdentifier = "ABCDE12345",
};
const ReviewedReleaseIdentity adHocRelease{
    .codeDirectoryHash = "fedcba9876543210fedcba9876543210fedcba98",
    .releaseVersion = "2.0.1",
    .bundleVersion = "2.0",
    .bundleBuild = "57",
    .teamIdentifier = std::nullopt,
};

ReviewedReleaseIdentityPolicy makePolicy() {
    return {
        .bundleIdentifier = "com.example.FaceTool",
        .repository = "someone/FaceTool",
        .repositoryID = 918273,
        .allowedPreviousTeamIdentifier = "ABCDE12345",
        .targetReleaseVersion = "2.0.1",
        .targetBundleVersion = "2.0",
        .targetBundleBuild = "57",
        .targetArchiveSHA256 = sha64,
        .targetDownloadURL =
            url("https://github.com/someone/FaceTool/releases/download/v2.0.1/FaceTool.zip"),
        .releases = {signedRelease, adHocRelease},
    };
}

const std::string policyJSON =
    R"({"bundleIdentifier":"com.example.FaceTool","repository":"someone\/FaceTool",)"
    R"("repositoryID":918273,"allowedPreviousTeamIdentifier":"ABCDE12345",)"
    R"("targetReleaseVersion":"2.0.1","targetBundleVersion":"2.0","targetBundleBuild":"57",)"
    R"("targetArchiveSHA256":")" +
    sha64 +
    R"(","targetDownloadURL":"https:\/\/github.com\/someone\/FaceTool\/releases\/download\/)"
    R"(v2.0.1\/FaceTool.zip","releases":[{"codeDirectoryHash":")" +
    hash40 +
    R"(","releaseVersion":"1.4","bundleVersion":"1.4","bundleBuild":"14",)"
    R"("teamIdentifier":"ABCDE12345"},{"codeDirectoryHash":)"
    R"("fedcba9876543210fedcba9876543210fedcba98","releaseVersion":"2.0.1",)"
    R"("bundleVersion":"2.0","bundleBuild":"57"}]})";

TEST(ReviewedReleaseIdentityTest, PolicyCodesEveryFieldAndOmitsAbsentTeams) {
    // The ad-hoc release has no team: its key is left out rather than written as null.
    expectJSONText(makePolicy(), policyJSON);

    auto minimal = makePolicy();
    minimal.allowedPreviousTeamIdentifier.reset();
    minimal.releases = {adHocRelease};
    const std::string text = encodeToString(minimal);
    EXPECT_EQ(text.find("allowedPreviousTeamIdentifier"), std::string::npos);
    EXPECT_EQ(text.find("teamIdentifier"), std::string::npos);
    EXPECT_EQ(decodeFromString<ReviewedReleaseIdentityPolicy>(text), minimal);
}

TEST(ReviewedReleaseIdentityTest, RequiredKeysOfBothRecords) {
    expectRequiredKeys<ReviewedReleaseIdentityPolicy>(
        policyJSON, {"bundleIdentifier", "repository", "repositoryID", "targetReleaseVersion",
                     "targetBundleVersion", "targetBundleBuild", "targetArchiveSHA256",
                     "targetDownloadURL", "releases"});
    expectRequiredKeys<ReviewedReleaseIdentity>(
        encodeToString(signedRelease),
        {"codeDirectoryHash", "releaseVersion", "bundleVersion", "bundleBuild"});
}

TEST(ReviewedReleaseIdentityTest, OneBadReleaseOrURLFailsTheWholePolicy) {
    {
        JSON json = parseJSON(policyJSON);
        json["releases"][1].erase("bundleBuild");
        const auto error = decodingError<ReviewedReleaseIdentityPolicy>(json);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->codingPath(), "releases[1].bundleBuild");
    }
    {
        JSON json = parseJSON(policyJSON);
        json["releases"][0]["teamIdentifier"] = 12;
        EXPECT_TRUE(decodingError<ReviewedReleaseIdentityPolicy>(json).has_value());
    }
    {
        JSON json = parseJSON(policyJSON);
        json["targetDownloadURL"] = "https://github.com/a b";
        EXPECT_TRUE(decodingError<ReviewedReleaseIdentityPolicy>(json).has_value());
    }
    {
        JSON json = parseJSON(policyJSON);
        json["releases"] = JSON::object();
        EXPECT_TRUE(decodingError<ReviewedReleaseIdentityPolicy>(json).has_value());
    }
}

TEST(ReviewedReleaseIdentityTest, NullOptionalReadsAsAbsent) {
    JSON json = parseJSON(policyJSON);
    json["allowedPreviousTeamIdentifier"] = nullptr;
    json["releases"][0]["teamIdentifier"] = nullptr;
    const auto policy = decodeFromJSON<ReviewedReleaseIdentityPolicy>(json);
    EXPECT_FALSE(policy.allowedPreviousTeamIdentifier.has_value());
    EXPECT_FALSE(policy.releases.at(0).teamIdentifier.has_value());
}

TEST(ReviewedReleaseIdentityTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<ReviewedReleaseIdentity>(
        signedRelease, {
                           [](auto& v) { v.codeDirectoryHash[0] = 'f'; },
                           [](auto& v) { v.releaseVersion = "1.5"; },
                           [](auto& v) { v.bundleVersion = "1.5"; },
                           [](auto& v) { v.bundleBuild = "15"; },
                           [](auto& v) { v.teamIdentifier.reset(); },
                       });
    expectEveryFieldCounts<ReviewedReleaseIdentityPolicy>(
        makePolicy(),
        {
            [](auto& v) { v.bundleIdentifier = "com.example.facetool"; },
            [](auto& v) { v.repository = "someone/facetool"; },
            [](auto& v) { v.repositoryID = 1; },
            [](auto& v) { v.allowedPreviousTeamIdentifier.reset(); },
            [](auto& v) { v.targetReleaseVersion = "2.0.2"; },
            [](auto& v) { v.targetBundleVersion = "2.1"; },
            [](auto& v) { v.targetBundleBuild = "58"; },
            [](auto& v) { v.targetArchiveSHA256[0] = 'f'; },
            [](auto& v) { v.targetDownloadURL = url("https://github.com/someone/x.zip"); },
            [](auto& v) { std::swap(v.releases[0], v.releases[1]); },
        });
}

// --- Runtime-owner qualification ---

RuntimeOwnerUpdateQualification makeRuntimeOwnerQualification() {
    return {
        .schemaVersion = 1,
        .bundleIdentifier = "com.example.Formatter",
        .teamIdentifier = "ABCDE12345",
        .version = "5.0.3",
        .nativeVersion = "5.0.3-mac",
        .build = "503",
        .downloadURL = url("https://example.com/downloads/Formatter.dmg"),
        .sha256 = sha64,
        .minimumSystemVersion = "15.0",
        .maximumSystemVersionExclusive = "26.0",
        .checkedAt = "2025-03-01T10:00:00Z",
    };
}

const std::string runtimeOwnerJSON =
    R"({"schemaVersion":1,"bundleIdentifier":"com.example.Formatter",)"
    R"("teamIdentifier":"ABCDE12345","version":"5.0.3","nativeVersion":"5.0.3-mac",)"
    R"("build":"503","downloadURL":"https:\/\/example.com\/downloads\/Formatter.dmg",)"
    R"("sha256":")" +
    sha64 +
    R"(","minimumSystemVersion":"15.0","maximumSystemVersionExclusive":"26.0",)"
    R"("checkedAt":"2025-03-01T10:00:00Z"})";

TEST(RuntimeOwnerUpdateQualificationTest, CodesEveryFieldAndOmitsAnAbsentMaximum) {
    expectJSONText(makeRuntimeOwnerQualification(), runtimeOwnerJSON);

    auto withoutMaximum = makeRuntimeOwnerQualification();
    withoutMaximum.maximumSystemVersionExclusive.reset();
    JSON expected = parseJSON(runtimeOwnerJSON);
    expected.erase("maximumSystemVersionExclusive");
    expectJSONText(withoutMaximum, serializeJSON(expected));
}

TEST(RuntimeOwnerUpdateQualificationTest, RequiredKeysAndTypes) {
    expectRequiredKeys<RuntimeOwnerUpdateQualification>(
        runtimeOwnerJSON,
        {"schemaVersion", "bundleIdentifier", "teamIdentifier", "version", "nativeVersion", "build",
         "downloadURL", "sha256", "minimumSystemVersion", "checkedAt"});
    JSON json = parseJSON(runtimeOwnerJSON);
    json["schemaVersion"] = "1";
    EXPECT_TRUE(decodingError<RuntimeOwnerUpdateQualification>(json).has_value());
}

TEST(RuntimeOwnerUpdateQualificationTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<RuntimeOwnerUpdateQualification>(
        makeRuntimeOwnerQualification(),
        {
            [](auto& v) { v.schemaVersion = 2; },
            [](auto& v) { v.bundleIdentifier = "com.example.formatter"; },
            [](auto& v) { v.teamIdentifier = "ZZZZZ12345"; },
            [](auto& v) { v.version = "5.0.4"; },
            [](auto& v) { v.nativeVersion = "5.0.3"; },
            [](auto& v) { v.build = "504"; },
            [](auto& v) { v.downloadURL = url("https://example.com/other.dmg"); },
            [](auto& v) { v.sha256[0] = 'f'; },
            [](auto& v) { v.minimumSystemVersion = "15.2"; },
            [](auto& v) { v.maximumSystemVersionExclusive.reset(); },
            [](auto& v) { v.checkedAt = "2025-03-01T10:00:00.250Z"; },
        });
}

// --- Unsigned vendor qualification ---

UnsignedVendorQualification makeUnsignedVendorQualification() {
    return {
        .schemaVersion = 1,
        .bundleIdentifier = "com.example.Ripper",
        .version = "1.18.1",
        .nativeVersion = "v1.18.1",
        .build = "1.18.1",
        .downloadURL = url("https://www.example.com/download/ripper_v1.18.1_osx.dmg"),
        .sha256 = sha64,
        .minimumSystemVersion = "10.13",
        .sourceHost = "www.example.com",
        .checkedAt = "2025-03-01T10:00:00.250Z",
    };
}

const std::string unsignedVendorJSON =
    R"({"schemaVersion":1,"bundleIdentifier":"com.example.Ripper","version":"1.18.1",)"
    R"("nativeVersion":"v1.18.1","build":"1.18.1",)"
    R"("downloadURL":"https:\/\/www.example.com\/download\/ripper_v1.18.1_osx.dmg",)"
    R"("sha256":")" +
    sha64 +
    R"(","minimumSystemVersion":"10.13","sourceHost":"www.example.com",)"
    R"("checkedAt":"2025-03-01T10:00:00.250Z"})";

TEST(UnsignedVendorQualificationTest, CodesAllTenKeysInOrderAndRequiresEach) {
    expectJSONText(makeUnsignedVendorQualification(), unsignedVendorJSON);
    expectRequiredKeys<UnsignedVendorQualification>(
        unsignedVendorJSON,
        {"schemaVersion", "bundleIdentifier", "version", "nativeVersion", "build", "downloadURL",
         "sha256", "minimumSystemVersion", "sourceHost", "checkedAt"});
}

TEST(UnsignedVendorQualificationTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<UnsignedVendorQualification>(
        makeUnsignedVendorQualification(),
        {
            [](auto& v) { v.schemaVersion = 2; },
            [](auto& v) { v.bundleIdentifier = "com.example.ripper"; },
            [](auto& v) { v.version = "1.18.2"; },
            [](auto& v) { v.nativeVersion = "V1.18.1"; },
            [](auto& v) { v.build = "1.18.2"; },
            [](auto& v) { v.downloadURL = url("https://www.example.com/other.dmg"); },
            [](auto& v) { v.sha256[0] = 'f'; },
            [](auto& v) { v.minimumSystemVersion = "10.14"; },
            [](auto& v) { v.sourceHost = "example.com"; },
            [](auto& v) { v.checkedAt = "2025-03-01T10:00:00Z"; },
        });
}

} // namespace
} // namespace veltrane
