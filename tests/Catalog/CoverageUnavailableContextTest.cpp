#include "Veltrane/Model/CoverageUnavailableContext.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::decodingError;
using testing::expectEveryFieldCounts;
using testing::expectJSONText;
using testing::expectRequiredKeys;

constexpr std::string_view contextJSON =
    R"({"reason":"operating_system","systemVersion":"14.6","architecture":"x86_64"})";

const CoverageUnavailableContext context{
    .reason = "operating_system", .systemVersion = "14.6", .architecture = "x86_64"};

TEST(CoverageUnavailableContextTest, CodesThreeRequiredTexts) {
    expectJSONText(context, contextJSON);
    expectRequiredKeys<CoverageUnavailableContext>(contextJSON,
                                                   {"reason", "systemVersion", "architecture"});
    for (const auto* key : {"reason", "systemVersion", "architecture"}) {
        JSON json = parseJSON(contextJSON);
        json[key] = nullptr;
        EXPECT_TRUE(decodingError<CoverageUnavailableContext>(json).has_value()) << key;
        json[key] = 15;
        EXPECT_TRUE(decodingError<CoverageUnavailableContext>(json).has_value()) << key;
    }
}

TEST(CoverageUnavailableContextTest, KeepsTextsItCannotExplainAndIgnoresUnknownKeys) {
    // A reason or architecture this build does not know is stored metadata all the same.
    const CoverageUnavailableContext future{
        .reason = "region", .systemVersion = "15.x", .architecture = "arm64e"};
    const std::string text =
        R"({"reason":"region","systemVersion":"15.x","architecture":"arm64e","detail":{"a":1}})";
    EXPECT_EQ(decodeFromString<CoverageUnavailableContext>(text), future);
    EXPECT_EQ(encodeToString(future),
              R"({"reason":"region","systemVersion":"15.x","architecture":"arm64e"})");
}

TEST(CoverageUnavailableContextTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<CoverageUnavailableContext>(
        context, {
                     [](auto& v) { v.reason = "source_variant"; },
                     [](auto& v) { v.systemVersion = "14.6.1"; },
                     [](auto& v) { v.architecture = "arm64"; },
                 });
}

} // namespace
} // namespace veltrane
