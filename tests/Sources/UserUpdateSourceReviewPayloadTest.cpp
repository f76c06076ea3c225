#include "Veltrane/Model/UserUpdateSourceReviewPayload.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

JSONDecodingError decodingError(const JSON& json) {
    return testing::decodingError<UserUpdateSourceReviewPayload>(json).value();
}

TEST(UserUpdateSourceReviewPayload, CodesAllFieldsAndOmitsAbsentOptionals) {
    const UserUpdateSourceReviewPayload full{.kind = UserUpdateSourceKind::githubReleases,
                                             .value = "Example/App",
                                             .applicationName = "Example",
                                             .bundleIdentifier = "com.example.app",
                                             .installedVersion = "2.1",
                                             .submittedAt = fromReferenceSeconds(765432100.5)};
    const std::string fullText =
        R"({"kind":"github_releases","value":"Example\/App","applicationName":"Example",)"
        R"("bundleIdentifier":"com.example.app","installedVersion":"2.1",)"
        R"("submittedAt":765432100.5})";
    EXPECT_EQ(encodeToString(full), fullText);
    EXPECT_EQ(decodeFromString<UserUpdateSourceReviewPayload>(fullText), full);

    const UserUpdateSourceReviewPayload minimal{.kind = UserUpdateSourceKind::sparkleAppcast,
                                                .value = "https://example.com/appcast.xml",
                                                .applicationName = std::nullopt,
                                                .bundleIdentifier = "com.example.app",
                                                .installedVersion = std::nullopt,
                                                .submittedAt = fromReferenceSeconds(0)};
    const std::string minimalText =
        R"({"kind":"sparkle_appcast","value":"https:\/\/example.com\/appcast.xml",)"
        R"("bundleIdentifier":"com.example.app","submittedAt":0})";
    EXPECT_EQ(encodeToString(minimal), minimalText);
    EXPECT_EQ(decodeFromString<UserUpdateSourceReviewPayload>(minimalText), minimal);

    EXPECT_EQ(decodeFromString<UserUpdateSourceReviewPayload>(
                  R"({"kind":"homebrew_cask","value":"firefox","bundleIdentifier":"b",)"
                  R"("submittedAt":1})")
                  .kind,
              UserUpdateSourceKind::homebrewCask);
}

TEST(UserUpdateSourceReviewPayload, StrictDecodingFailsTheWholeValue) {
    const JSON valid = parseJSON(R"({"kind":"homebrew_cask","value":"firefox",)"
                                 R"("bundleIdentifier":"org.mozilla.firefox","submittedAt":1})");
    for (const char* key : {"kind", "value", "bundleIdentifier", "submittedAt"}) {
        SCOPED_TRACE(key);
        JSON json = valid;
        json.erase(key);
        EXPECT_EQ(decodingError(json).kind(), JSONDecodingError::Kind::keyNotFound);
    }
    for (const char* raw : {"homebrewCask", "Homebrew_Cask", "github-releases", ""}) {
        SCOPED_TRACE(raw);
        JSON json = valid;
        json["kind"] = raw;
        EXPECT_EQ(decodingError(json).codingPath(), "kind");
    }
    JSON textDate = valid;
    textDate["submittedAt"] = "2024-01-01T00:00:00Z";
    EXPECT_EQ(decodingError(textDate).codingPath(), "submittedAt");
}

} // namespace
} // namespace veltrane
