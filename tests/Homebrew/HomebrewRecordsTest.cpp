#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/HomebrewAdoptionCandidate.h"
#include "Veltrane/Model/HomebrewAdoptionError.h"
#include "Veltrane/Model/HomebrewMigrationExplanation.h"
#include "Veltrane/Model/HomebrewNativeDiscoveryPolicy.h"
#include "Veltrane/Model/HomebrewTapTrustRequirement.h"

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::roundTrip;

template <class T>
JSONDecodingError decodingError(const std::string& text) {
    return testing::decodingErrorOfText<T>(text).value();
}

using Disposition = HomebrewAdoptionCandidate::Disposition;
using Status = HomebrewAdoptionAssessment::Status;

HomebrewAdoptionCandidate fullCandidate() {
    return {.token = "firefox",
            .latestVersion = "128.0.3",
            .autoUpdates = true,
            .deprecated = false,
            .disabled = true,
            .disposition = Disposition::ready,
            .reviewedAt = fromReferenceSeconds(750000000.25),
            .reason = "Reviewed cask matches the installed bundle."};
}

TEST(HomebrewAdoptionCandidate, EncodesKeysInOrderAndRoundTrips) {
    const auto candidate = fullCandidate();
    EXPECT_EQ(
        encodeToString(candidate),
        R"({"token":"firefox","latestVersion":"128.0.3","autoUpdates":true,)"
        R"("deprecated":false,"disabled":true,"disposition":"ready",)"
        R"("reviewedAt":750000000.25,"reason":"Reviewed cask matches the installed bundle."})");
    EXPECT_EQ(roundTrip(candidate), candidate);

    HomebrewAdoptionCandidate minimal;
    minimal.token = "zed";
    minimal.disposition = Disposition::reviewRequired;
    minimal.reason = "Under review.";
    EXPECT_EQ(encodeToString(minimal),
              R"({"token":"zed","autoUpdates":false,"deprecated":false,"disabled":false,)"
              R"("disposition":"review_required","reason":"Under review."})");
    EXPECT_EQ(roundTrip(minimal), minimal);
    EXPECT_NE(std::hash<HomebrewAdoptionCandidate>{}(candidate),
              std::hash<HomebrewAdoptionCandidate>{}(minimal));
}

TEST(HomebrewAdoptionCandidate, TokenIsTrimmedLowerCasedAndBounded) {
    const std::string tail = R"(","disposition":"blocked"})";
    EXPECT_EQ(
        decodeFromString<HomebrewAdoptionCandidate>(R"({"token":"  Visual-Studio-Code\n)" + tail)
            .token,
        "visual-studio-code");
    EXPECT_EQ(
        decodeFromString<HomebrewAdoptionCandidate>(R"({"token":")" + std::string(128, 'a') + tail)
            .token,
        std::string(128, 'a'));
    EXPECT_EQ(
        decodeFromString<HomebrewAdoptionCandidate>(R"({"token":"font-fira+code_2.x)" + tail).token,
        "font-fira+code_2.x");

    for (const std::string& token :
         {std::string("-firefox"), std::string(".firefox"), std::string("fire fox"),
          std::string(""), std::string("  "), std::string(129, 'a'),
          std::string("homebrew/cask/firefox"), std::string("firefox@beta")}) {
        SCOPED_TRACE(token);
        const auto error = decodingError<HomebrewAdoptionCandidate>(R"({"token":")" + token + tail);
        EXPECT_EQ(error.kind(), JSONDecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.codingPath(), "token");
        EXPECT_EQ(error.detail(), "Homebrew adoption tokens must be bounded package identifiers.");
    }

    // Inside a document the error names the path of the candidate's token.
    const auto nested = decodingError<std::vector<HomebrewAdoptionCandidate>>(
        R"([{"token":"ok","disposition":"ready"},{"token":"-bad","disposition":"ready"}])");
    EXPECT_EQ(nested.codingPath(), "[1].token");

    EXPECT_EQ(decodingError<HomebrewAdoptionCandidate>(R"({"disposition":"ready"})").kind(),
              JSONDecodingError::Kind::keyNotFound);
    EXPECT_EQ(
        decodingError<HomebrewAdoptionCandidate>(R"({"token":7,"disposition":"ready"})").kind(),
        JSONDecodingError::Kind::typeMismatch);
}

TEST(HomebrewAdoptionCandidate, DispositionIsRequiredAndExact) {
    EXPECT_EQ(decodeFromString<HomebrewAdoptionCandidate>(
                  R"({"token":"a","disposition":"review_required"})")
                  .disposition,
              Disposition::reviewRequired);
    EXPECT_EQ(
        decodingError<HomebrewAdoptionCandidate>(R"({"token":"a","disposition":"review-required"})")
            .codingPath(),
        "disposition");
    EXPECT_EQ(decodingError<HomebrewAdoptionCandidate>(R"({"token":"a"})").kind(),
              JSONDecodingError::Kind::keyNotFound);
    // The token is read first: with both wrong the token is reported.
    EXPECT_EQ(decodingError<HomebrewAdoptionCandidate>(R"({"token":"-a"})").codingPath(), "token");
}

TEST(HomebrewAdoptionCandidate, EvidenceFieldsFallBackToDefaults) {
    const auto candidate = decodeFromString<HomebrewAdoptionCandidate>(
        R"({"token":"a","latestVersion":"   ","autoUpdates":"yes","deprecated":1,)"
        R"("disabled":null,"disposition":"blocked","reviewedAt":"last week","reason":" \n"})");
    EXPECT_EQ(candidate.latestVersion, std::nullopt);
    EXPECT_FALSE(candidate.autoUpdates);
    EXPECT_FALSE(candidate.deprecated);
    EXPECT_FALSE(candidate.disabled);
    EXPECT_EQ(candidate.reviewedAt, std::nullopt);
    EXPECT_EQ(candidate.reason, "Homebrew migration evidence is incomplete.");

    const auto other = decodeFromString<HomebrewAdoptionCandidate>(
        R"({"token":"a","latestVersion":12,"disposition":"blocked","reviewedAt":[],"reason":3})");
    EXPECT_EQ(other.latestVersion, std::nullopt);
    EXPECT_EQ(other.reviewedAt, std::nullopt);
    EXPECT_EQ(other.reason, "Homebrew migration evidence is incomplete.");

    const auto trimmed = decodeFromString<HomebrewAdoptionCandidate>(
        R"({"token":"a","latestVersion":" 1.2 ","disposition":"blocked","reason":" Why. "})");
    EXPECT_EQ(trimmed.latestVersion, "1.2");
    EXPECT_EQ(trimmed.reason, "Why.");
}

TEST(HomebrewAdoptionCandidate, ReviewedAtAcceptsISO8601AndTheCodersOwnForm) {
    struct Case {
        std::string json;
        std::optional<Date> expected;
    };
    const Date whole = *parseISO8601("2024-03-05T07:08:09Z", false);
    const std::vector<Case> cases = {
        {R"("2024-03-05T07:08:09Z")", whole},
        {R"("2024-03-05T09:08:09+02:00")", whole},
        {R"("2024-03-05T07:08:09.250Z")", whole + std::chrono::milliseconds(250)},
        {"731401689", fromReferenceSeconds(731401689)},
        {R"("2024-03-05")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeFromString<HomebrewAdoptionCandidate>(
                      R"({"token":"a","disposition":"ready","reviewedAt":)" + c.json + "}")
                      .reviewedAt,
                  c.expected);
    }

    // With an ISO 8601 coder the date is written and read back in that form.
    JSONCodingOptions iso;
    iso.dateStrategy = JSONDateStrategy::iso8601;
    HomebrewAdoptionCandidate candidate = fullCandidate();
    candidate.reviewedAt = whole;
    EXPECT_EQ(decodeFromString<HomebrewAdoptionCandidate>(encodeToString(candidate, iso), iso),
              candidate);
}

TEST(HomebrewMigrationExplanation, RoundTripsAndRequiresEveryKey) {
    const HomebrewMigrationExplanation explanation{
        .token = "docker",
        .detail = "Homebrew migration isn't supported yet because this cask installs a package.",
        .title = "Migration Unavailable",
        .status = Status::blocked};
    const std::string text = encodeToString(explanation);
    EXPECT_EQ(text, R"({"token":"docker","detail":"Homebrew migration isn't supported yet )"
                    R"(because this cask installs a package.","title":"Migration Unavailable",)"
                    R"("status":"blocked"})");
    EXPECT_EQ(roundTrip(explanation), explanation);

    for (const std::string raw : {"ready", "actionRequired", "updateFirst", "reviewRequired"}) {
        const auto decoded = decodeFromString<HomebrewMigrationExplanation>(
            R"({"token":"a","detail":"d","title":"t","status":")" + raw + R"("})");
        EXPECT_EQ(toRawValue(decoded.status), raw);
    }
    EXPECT_EQ(decodingError<HomebrewMigrationExplanation>(
                  R"({"token":"a","detail":"d","title":"t","status":"review_required"})")
                  .codingPath(),
              "status");
    EXPECT_EQ(decodingError<HomebrewMigrationExplanation>(
                  R"({"token":"a","detail":"d","status":"ready"})")
                  .kind(),
              JSONDecodingError::Kind::keyNotFound);
}

TEST(HomebrewTapTrustRequirement, CodesTheThreeKeys) {
    const auto requirement = decodeFromString<HomebrewTapTrustRequirement>(
        R"({"kind":"cask","fullyQualifiedName":"owner/tap/item","tapName":"owner/tap","x":1})");
    EXPECT_EQ(requirement, (HomebrewTapTrustRequirement{.kind = HomebrewTapItemKind::cask,
                                                        .fullyQualifiedName = "owner/tap/item",
                                                        .tapName = "owner/tap"}));
    EXPECT_EQ(encodeToString(requirement),
              R"({"kind":"cask","fullyQualifiedName":"owner\/tap\/item","tapName":"owner\/tap"})");
    EXPECT_EQ(roundTrip(HomebrewTapTrustRequirement{.kind = HomebrewTapItemKind::command,
                                                    .fullyQualifiedName = "o/t/c",
                                                    .tapName = "o/t"})
                  .kind,
              HomebrewTapItemKind::command);

    EXPECT_EQ(decodingError<HomebrewTapTrustRequirement>(
                  R"({"kind":"Formula","fullyQualifiedName":"o/t/i","tapName":"o/t"})")
                  .kind(),
              JSONDecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingError<HomebrewTapTrustRequirement>(
                  R"({"kind":"formula","fullyQualifiedName":"o/t/i"})")
                  .codingPath(),
              "tapName");
}

TEST(HomebrewNativeDiscoveryPolicy, CodesEveryKeyInOrderAndRequiresThemAll) {
    const std::string text =
        R"({"version":1,"kind":"tauri","bundleIdentifier":"com.example.app",)"
        R"("teamIdentifier":"ABCDE12345","caskToken":"example",)"
        R"("feedURLs":["https:\/\/updates.example.com\/{{target}}\/{{arch}}\/{{current_version}}",)"
        R"("https:\/\/mirror.example.com\/latest.json"],"reviewedAt":"2025-01-02T03:04:05Z"})";
    const auto policy = decodeFromString<HomebrewNativeDiscoveryPolicy>(text);
    EXPECT_EQ(policy.version, 1);
    EXPECT_EQ(policy.kind, HomebrewNativeDiscoveryPolicy::Kind::tauri);
    EXPECT_EQ(policy.feedURLs.size(), 2u);
    EXPECT_EQ(policy.feedURLs[0],
              "https://updates.example.com/{{target}}/{{arch}}/{{current_version}}");
    EXPECT_EQ(policy.reviewedAt, "2025-01-02T03:04:05Z");
    EXPECT_EQ(encodeToString(policy), text);

    // Decoding checks the shape only: a version the rule refuses still decodes.
    auto other = policy;
    other.version = 2;
    other.kind = HomebrewNativeDiscoveryPolicy::Kind::electron;
    other.feedURLs = {};
    EXPECT_EQ(roundTrip(other), other);

    JSON json = parseJSON(text);
    json["kind"] = "Electron";
    EXPECT_EQ(decodingError<HomebrewNativeDiscoveryPolicy>(serializeJSON(json)).codingPath(),
              "kind");
    for (const char* key : {"version", "kind", "bundleIdentifier", "teamIdentifier", "caskToken",
                            "feedURLs", "reviewedAt"}) {
        SCOPED_TRACE(key);
        JSON missing = parseJSON(text);
        missing.erase(key);
        EXPECT_EQ(decodingError<HomebrewNativeDiscoveryPolicy>(serializeJSON(missing)).kind(),
                  JSONDecodingError::Kind::keyNotFound);
    }
}

TEST(HomebrewAdoptionError, DescriptionsAndEquality) {
    using Kind = HomebrewAdoptionError::Kind;
    const std::string command = "brew install --cask --adopt firefox";
    EXPECT_STREQ(HomebrewAdoptionError(Kind::terminalRequired, command).what(),
                 ("Homebrew needs an interactive administrator prompt. Run this exact command in "
                  "Terminal, then rescan: " +
                  command)
                     .c_str());
    EXPECT_STREQ(HomebrewAdoptionError(Kind::notEligible, "Quit the app first.").what(),
                 "Quit the app first.");
    EXPECT_STREQ(HomebrewAdoptionError(Kind::commandFailed, "exit 1").what(),
                 "Homebrew did not adopt the application: exit 1");
    EXPECT_STREQ(HomebrewAdoptionError(Kind::verificationFailed, "no receipt").what(),
                 "Homebrew finished, but Veltrane did not accept the migration: no receipt");
    EXPECT_STREQ(HomebrewAdoptionError(Kind::appManagementPermissionRequired).what(),
                 "App Management permission is required before Homebrew can take ownership. "
                 "Open System Settings > Privacy & Security > App Management, turn on this copy "
                 "of Veltrane, then retry.");
    EXPECT_EQ(HomebrewAdoptionError(Kind::commandFailed, "a"),
              HomebrewAdoptionError(Kind::commandFailed, "a"));
    EXPECT_FALSE(HomebrewAdoptionError(Kind::commandFailed, "a") ==
                 HomebrewAdoptionError(Kind::verificationFailed, "a"));
    EXPECT_FALSE(HomebrewAdoptionError(Kind::commandFailed, "a") ==
                 HomebrewAdoptionError(Kind::commandFailed, "b"));
    EXPECT_EQ(HomebrewAdoptionError(Kind::terminalRequired, "x").debugDescription(),
              "terminalRequired(\"x\")");
}

} // namespace
} // namespace veltrane
