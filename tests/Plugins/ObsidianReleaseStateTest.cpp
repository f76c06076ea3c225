#include "Veltrane/Model/ObsidianReleaseState.h"

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

TEST(ObsidianReleaseState, JSONRoundTrip) {
    const ObsidianReleaseState full{.localAppVersion = "1.9.10",
                                    .installerVersion = "1.8.4",
                                    .stableVersion = "1.9.10",
                                    .betaVersion = "1.10.0"};
    const ObsidianReleaseState minimal{.localAppVersion = std::nullopt,
                                       .installerVersion = "1.8.4",
                                       .stableVersion = "1.9.10",
                                       .betaVersion = std::nullopt};
    for (const auto& state : {full, minimal}) {
        const auto decoded = decodeFromString<ObsidianReleaseState>(encodeToString(state));
        EXPECT_EQ(decoded, state);
        EXPECT_EQ(std::hash<ObsidianReleaseState>{}(decoded),
                  std::hash<ObsidianReleaseState>{}(state));
    }
    EXPECT_EQ(encodeToString(full), R"({"localAppVersion":"1.9.10","installerVersion":"1.8.4",)"
                                    R"("stableVersion":"1.9.10","betaVersion":"1.10.0"})");
    EXPECT_EQ(encodeToString(minimal), R"({"installerVersion":"1.8.4","stableVersion":"1.9.10"})");
    // An absent optional differs from any present value, the empty text included.
    ObsidianReleaseState emptyBeta = minimal;
    emptyBeta.betaVersion = "";
    EXPECT_NE(emptyBeta, minimal);
}

TEST(ObsidianReleaseState, StrictDecoding) {
    for (const char* text : {
             R"({"installerVersion":"1.8.4"})",
             R"({"stableVersion":"1.9.10"})",
             R"({"installerVersion":"1.8.4","stableVersion":null})",
             R"({"installerVersion":"1.8.4","stableVersion":"1.9.10","betaVersion":110})",
             R"(["1.8.4","1.9.10"])",
         }) {
        EXPECT_THROW((void)decodeFromString<ObsidianReleaseState>(text), JSONDecodingError) << text;
    }
    const auto decoded = decodeFromString<ObsidianReleaseState>(
        R"({"installerVersion":"1.8.4","stableVersion":"1.9.10","betaVersion":null})");
    EXPECT_FALSE(decoded.betaVersion.has_value());
    EXPECT_FALSE(decoded.localAppVersion.has_value());
}

} // namespace
} // namespace veltrane
