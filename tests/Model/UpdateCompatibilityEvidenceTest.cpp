#include "Veltrane/Model/UpdateCompatibilityEvidence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

using Arch = VeltraneArchitecture;

UpdateCompatibilityEvidence evidence() {
    return UpdateCompatibilityEvidence{
        .sourceURL = *URL::fromString("https://vendor.example/support/requirements"),
        .checkedAt = "2026-03-01",
        .context = {.architecture = "arm64", .systemVersion = "15.1"},
        .available = true,
    };
}

struct CompatibilityCase {
    std::string name;
    UpdateCompatibilityEvidence evidence;
    std::string version;
    Arch host;
    bool expected;
};

TEST(UpdateCompatibilityEvidence, IsCompatible) {
    const auto with = [](auto change) {
        UpdateCompatibilityEvidence e = evidence();
        change(e);
        return e;
    };
    const auto intelOnlyUnderRosetta = with([](auto& e) {
        e.supportedArchitectures = {"x86_64"};
        e.rosettaCompatibility = "through_macos_27";
    });
    const std::vector<CompatibilityCase> cases = {
        {"plain evidence", evidence(), "15.1", Arch::arm64, true},
        {"not available", with([](auto& e) { e.available = false; }), "15.1", Arch::arm64, false},
        {"insecure source",
         with([](auto& e) { e.sourceURL = *URL::fromString("http://vendor.example/r"); }), "15.1",
         Arch::arm64, false},
        {"upper-case scheme",
         with([](auto& e) { e.sourceURL = *URL::fromString("HTTPS://vendor.example/r"); }), "15.1",
         Arch::arm64, true},
        {"minimum is inclusive", with([](auto& e) { e.minimumSystemVersion = "15.1"; }), "15.1",
         Arch::arm64, true},
        {"below minimum", with([](auto& e) { e.minimumSystemVersion = "15.1.1"; }), "15.1",
         Arch::arm64, false},
        {"maximum is inclusive", with([](auto& e) { e.maximumSystemVersion = "15.1"; }), "15.1",
         Arch::arm64, true},
        {"above maximum", with([](auto& e) { e.maximumSystemVersion = "15.0.9"; }), "15.1",
         Arch::arm64, false},
        {"exclusive maximum", with([](auto& e) { e.maximumSystemVersionExclusive = "15.1"; }),
         "15.1", Arch::arm64, false},
        {"below exclusive maximum",
         with([](auto& e) { e.maximumSystemVersionExclusive = "15.1.1"; }), "15.1", Arch::arm64,
         true},
        {"malformed running version", evidence(), "15.1.0.1", Arch::arm64, false},
        {"four-digit major", evidence(), "1015", Arch::arm64, false},
        {"trailing dot", evidence(), "15.", Arch::arm64, false},
        {"six-digit group", evidence(), "15.123456", Arch::arm64, false},
        {"non-ASCII digits", evidence(), "\u0661\u0665", Arch::arm64, false},
        {"malformed minimum", with([](auto& e) { e.minimumSystemVersion = "2025.1"; }), "15.1",
         Arch::arm64, false},
        {"malformed unused maximum", with([](auto& e) { e.maximumSystemVersion = "15 beta"; }),
         "15.1", Arch::arm64, false},
        {"empty list allows any host", evidence(), "15.1", Arch::unknown, true},
        {"listed host", with([](auto& e) {
             e.supportedArchitectures = {"x86_64", "arm64"};
         }),
         "15.1", Arch::x86_64, true},
        {"unlisted host", with([](auto& e) { e.supportedArchitectures = {"x86_64"}; }), "15.1",
         Arch::arm64, false},
        {"unknown host with a list", with([](auto& e) { e.supportedArchitectures = {"arm64"}; }),
         "15.1", Arch::unknown, false},
        {"capitalised entry", with([](auto& e) { e.supportedArchitectures = {"Arm64"}; }), "15.1",
         Arch::x86_64, false},
        {"universal entry", with([](auto& e) {
             e.supportedArchitectures = {"arm64", "universal"};
         }),
         "15.1", Arch::arm64, false},
        // The Rosetta route for Intel-only releases on Apple silicon.
        {"rosetta on 26.0", intelOnlyUnderRosetta, "26.0", Arch::arm64, true},
        {"rosetta on 15.0", intelOnlyUnderRosetta, "15.0", Arch::arm64, true},
        {"rosetta on 27.9.1", intelOnlyUnderRosetta, "27.9.1", Arch::arm64, true},
        {"rosetta on 28.0", intelOnlyUnderRosetta, "28.0", Arch::arm64, false},
        {"rosetta on 14.6", intelOnlyUnderRosetta, "14.6", Arch::arm64, false},
        {"no rosetta qualification", with([](auto& e) { e.supportedArchitectures = {"x86_64"}; }),
         "26.0", Arch::arm64, false},
        {"other rosetta text", with([](auto& e) {
             e.supportedArchitectures = {"x86_64"};
             e.rosettaCompatibility = "THROUGH_MACOS_27";
         }),
         "26.0", Arch::arm64, false},
        {"rosetta needs the single intel entry", with([](auto& e) {
             e.supportedArchitectures = {"x86_64", "x86_64"};
             e.rosettaCompatibility = "through_macos_27";
         }),
         "26.0", Arch::arm64, false},
        {"rosetta still honours the bounds", with([](auto& e) {
             e.supportedArchitectures = {"x86_64"};
             e.rosettaCompatibility = "through_macos_27";
             e.maximumSystemVersionExclusive = "26.0";
         }),
         "26.0", Arch::arm64, false},
        {"intel host, arm-only release", with([](auto& e) {
             e.supportedArchitectures = {"arm64"};
             e.rosettaCompatibility = "through_macos_27";
         }),
         "26.0", Arch::x86_64, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.evidence.isCompatible(c.version, c.host), c.expected) << c.name;
    }
}

TEST(UpdateCompatibilityEvidence, IsCompatibleAfterOperatingSystemReview) {
    UpdateCompatibilityEvidence reviewed = evidence();
    reviewed.context = {.architecture = "arm64", .systemVersion = "26.0"};
    reviewed.minimumSystemVersion = "14.0";
    reviewed.maximumSystemVersion = "25.9";
    reviewed.maximumSystemVersionExclusive = "26.0";
    reviewed.requiresOperatingSystemReview = true;
    reviewed.available = false;

    const auto with = [&](auto change) {
        UpdateCompatibilityEvidence e = reviewed;
        change(e);
        return e;
    };
    const std::vector<CompatibilityCase> cases = {
        // Unavailable and past both maxima, yet acceptable once reviewed on this very system.
        {"reviewed on this system", reviewed, "26.0", Arch::arm64, true},
        {"same version written longer", reviewed, "26.0.0", Arch::arm64, true},
        {"newer system", reviewed, "26.1", Arch::arm64, false},
        {"older system", reviewed, "25.5", Arch::arm64, false},
        {"other architecture", reviewed, "26.0", Arch::x86_64, false},
        {"review not required", with([](auto& e) { e.requiresOperatingSystemReview = false; }),
         "26.0", Arch::arm64, false},
        {"review absent", with([](auto& e) { e.requiresOperatingSystemReview.reset(); }), "26.0",
         Arch::arm64, false},
        {"no exclusive maximum", with([](auto& e) { e.maximumSystemVersionExclusive.reset(); }),
         "26.0", Arch::arm64, false},
        {"running below the ceiling",
         with([](auto& e) { e.maximumSystemVersionExclusive = "26.1"; }), "26.0", Arch::arm64,
         false},
        {"malformed checked version", with([](auto& e) { e.context.systemVersion = "26.0 beta"; }),
         "26.0", Arch::arm64, false},
        {"insecure source still fails",
         with([](auto& e) { e.sourceURL = *URL::fromString("http://vendor.example/r"); }), "26.0",
         Arch::arm64, false},
        {"minimum still applies", with([](auto& e) { e.minimumSystemVersion = "26.0.1"; }), "26.0",
         Arch::arm64, false},
        {"architecture list still applies",
         with([](auto& e) { e.supportedArchitectures = {"x86_64"}; }), "26.0", Arch::arm64, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.evidence.isCompatibleAfterOperatingSystemReview(c.version, c.host), c.expected)
            << c.name;
    }
    EXPECT_FALSE(reviewed.isCompatible("26.0", Arch::arm64));
}

TEST(UpdateCompatibilityEvidence, OperatingSystemReviewMessage) {
    UpdateCompatibilityEvidence e = evidence();
    EXPECT_EQ(e.operatingSystemReviewMessage(), std::nullopt);
    e.requiresOperatingSystemReview = false;
    EXPECT_EQ(e.operatingSystemReviewMessage(), std::nullopt);
    e.requiresOperatingSystemReview = true;
    EXPECT_EQ(e.operatingSystemReviewMessage(),
              "This update source was reviewed for earlier macOS versions. Compatibility with "
              "macOS 15.1 has not been confirmed. The app may not work correctly after updating. "
              "You can choose to continue with this update.");
}

TEST(UpdateCompatibilityEvidence, JSONRoundTripAndStrictDecoding) {
    UpdateCompatibilityEvidence full = evidence();
    full.minimumSystemVersion = "14.0";
    full.maximumSystemVersion = "26.0";
    full.maximumSystemVersionExclusive = "27";
    full.supportedArchitectures = {"x86_64"};
    full.rosettaCompatibility = "through_macos_27";
    full.requiresOperatingSystemReview = false;
    const std::string text = encodeToString(full);
    EXPECT_EQ(
        text,
        R"({"sourceURL":"https:\/\/vendor.example\/support\/requirements",)"
        R"("checkedAt":"2026-03-01","context":{"architecture":"arm64","systemVersion":"15.1"},)"
        R"("minimumSystemVersion":"14.0","maximumSystemVersion":"26.0",)"
        R"("maximumSystemVersionExclusive":"27","supportedArchitectures":["x86_64"],)"
        R"("available":true,"rosettaCompatibility":"through_macos_27",)"
        R"("requiresOperatingSystemReview":false})");
    EXPECT_EQ(decodeFromString<UpdateCompatibilityEvidence>(text), full);
    EXPECT_EQ(
        encodeToString(evidence()),
        R"({"sourceURL":"https:\/\/vendor.example\/support\/requirements",)"
        R"("checkedAt":"2026-03-01","context":{"architecture":"arm64","systemVersion":"15.1"},)"
        R"("supportedArchitectures":[],"available":true})");

    // Optional fields may be null; nothing is normalised while decoding.
    const auto withNulls = decodeFromString<UpdateCompatibilityEvidence>(
        R"({"sourceURL":"http://x.example","checkedAt":"","context":{"architecture":"ARM",)"
        R"("systemVersion":"x"},"minimumSystemVersion":null,"supportedArchitectures":["Arm64"],)"
        R"("available":false,"requiresOperatingSystemReview":null})");
    EXPECT_EQ(withNulls.sourceURL.absoluteString(), "http://x.example");
    EXPECT_EQ(withNulls.context.architecture, "ARM");
    EXPECT_EQ(withNulls.supportedArchitectures, std::vector<std::string>{"Arm64"});
    EXPECT_EQ(withNulls.requiresOperatingSystemReview, std::nullopt);

    const std::string context = R"("context":{"architecture":"arm64","systemVersion":"15"})";
    const std::string rest = R"("supportedArchitectures":[],"available":true)";
    const std::vector<std::string> invalid = {
        R"({"checkedAt":"t",)" + context + "," + rest + "}",
        R"({"sourceURL":"https://x.example",)" + context + "," + rest + "}",
        R"({"sourceURL":"https://x.example","checkedAt":"t",)" + rest + "}",
        R"({"sourceURL":"https://x.example","checkedAt":"t",)" + context + R"(,"available":true})",
        R"({"sourceURL":"https://x.example","checkedAt":"t",)" + context +
            R"(,"supportedArchitectures":[]})",
        R"({"sourceURL":"https://x.example","checkedAt":"t","context":{"architecture":"arm64"},)" +
            rest + "}",
        R"({"sourceURL":"https://x.example","checkedAt":"t",)" + context +
            R"(,"supportedArchitectures":"arm64","available":true})",
        R"({"sourceURL":"https://x.example","checkedAt":"t",)" + context +
            R"(,"supportedArchitectures":[],"available":1})",
        R"({"sourceURL":"https://x.example","checkedAt":"t",)" + context + "," + rest +
            R"(,"requiresOperatingSystemReview":"yes"})",
        R"({"sourceURL":"https://x.example","checkedAt":"t",)" + context + "," + rest +
            R"(,"minimumSystemVersion":15})",
        R"({"sourceURL":null,"checkedAt":"t",)" + context + "," + rest + "}",
    };
    for (const auto& bad : invalid) {
        EXPECT_THROW(static_cast<void>(decodeFromString<UpdateCompatibilityEvidence>(bad)),
                     JSONDecodingError)
            << bad;
    }
}

TEST(UpdateCompatibilityEvidence, EqualityAndHashReachTheContext) {
    const std::hash<UpdateCompatibilityEvidence> hash;
    UpdateCompatibilityEvidence other = evidence();
    other.context.systemVersion = "15.2";
    EXPECT_NE(other, evidence());
    EXPECT_NE(hash(other), hash(evidence()));
    other = evidence();
    other.requiresOperatingSystemReview = false;
    EXPECT_NE(other, evidence());
    EXPECT_NE(hash(other), hash(evidence()));
    EXPECT_EQ(hash(evidence()), hash(evidence()));
}

} // namespace
} // namespace veltrane
