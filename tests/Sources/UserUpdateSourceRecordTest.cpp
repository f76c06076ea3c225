#include "Veltrane/Sources/UserUpdateSourceRecord.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

UserUpdateSourceRecord sampleRecord() {
    return {.applicationID = "/Applications/Example.app",
            .bundleIdentifier = "com.example.app",
            .applicationName = "Example",
            .installedVersion = "2.1",
            .kind = UserUpdateSourceKind::githubReleases,
            .value = "example/app",
            .createdAt = fromReferenceSeconds(700000000),
            .updatedAt = fromReferenceSeconds(700000100.5),
            .submittedForReviewAt = fromReferenceSeconds(700000200)};
}

TEST(UserUpdateSourceRecord, JSONWritesFieldNamesInOrderAndOmitsAbsentOptionals) {
    testing::expectJSONText(
        sampleRecord(),
        R"({"applicationID":"\/Applications\/Example.app","bundleIdentifier":"com.example.app",)"
        R"("applicationName":"Example","installedVersion":"2.1","kind":"github_releases",)"
        R"("value":"example\/app","createdAt":700000000,"updatedAt":700000100.5,)"
        R"("submittedForReviewAt":700000200})");

    auto minimal = sampleRecord();
    minimal.applicationName.reset();
    minimal.installedVersion.reset();
    minimal.submittedForReviewAt.reset();
    minimal.kind = UserUpdateSourceKind::sparkleAppcast;
    testing::expectJSONText(
        minimal,
        R"({"applicationID":"\/Applications\/Example.app","bundleIdentifier":"com.example.app",)"
        R"("kind":"sparkle_appcast","value":"example\/app","createdAt":700000000,)"
        R"("updatedAt":700000100.5})");
}

TEST(UserUpdateSourceRecord, DecodingIsStrict) {
    const auto text = encodeToString(sampleRecord());
    testing::expectRequiredKeys<UserUpdateSourceRecord>(
        text, {"applicationID", "bundleIdentifier", "kind", "value", "createdAt", "updatedAt"});

    JSON unknownKind = parseJSON(text);
    unknownKind["kind"] = "GitHub";
    EXPECT_TRUE(testing::decodingError<UserUpdateSourceRecord>(unknownKind).has_value());
}

TEST(UserUpdateSourceRecord, IdentityJoinsApplicationAndKind) {
    EXPECT_EQ(sampleRecord().id(), "/Applications/Example.app|github_releases");
}

TEST(UserUpdateSourceRecord, EveryFieldCountsInEqualityAndHash) {
    using R = UserUpdateSourceRecord;
    testing::expectEveryFieldCounts<R>(sampleRecord(),
                                       {[](R& r) { r.applicationID = "/Applications/Other.app"; },
                                        [](R& r) { r.bundleIdentifier = "com.example.other"; },
                                        [](R& r) { r.applicationName.reset(); },
                                        [](R& r) { r.installedVersion = "2.2"; },
                                        [](R& r) { r.kind = UserUpdateSourceKind::homebrewCask; },
                                        [](R& r) { r.value = "example/other"; },
                                        [](R& r) { r.createdAt = fromReferenceSeconds(1); },
                                        [](R& r) { r.updatedAt = fromReferenceSeconds(1); },
                                        [](R& r) { r.submittedForReviewAt.reset(); }});
}

} // namespace
} // namespace veltrane
