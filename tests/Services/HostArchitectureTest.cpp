#include "Veltrane/Services/HostArchitecture.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

using Arch = VeltraneArchitecture;

TEST(HostArchitecture, HostComesFromTheMachineName) {
    const std::vector<std::pair<std::string, Arch>> cases = {
        {"arm64", Arch::arm64},    {" AArch64\n", Arch::arm64}, {"x86_64", Arch::x86_64},
        {"AMD64", Arch::x86_64},   {"x64", Arch::x86_64},       {"i386", Arch::unknown},
        {"arm64e", Arch::unknown}, {"", Arch::unknown},
    };
    for (const auto& [machine, expected] : cases) {
        FakeHostFacts host;
        host.facts.architecture = machine;
        EXPECT_EQ(currentVeltraneArchitecture(host), expected) << "'" << machine << "'";
        EXPECT_EQ(parseVeltraneArchitecture(machine), expected) << "'" << machine << "'";
    }
    FakeHostFacts host;
    host.facts.architecture = "";
    EXPECT_EQ(veltraneArchitectureMachineName(host), "unknown");
    host.facts.architecture = "x86_64";
    EXPECT_EQ(veltraneArchitectureMachineName(host), "x86_64");
    // This machine is one of the two we build for.
    EXPECT_NE(currentVeltraneArchitecture(LinuxHostFacts()), Arch::unknown);
}

TEST(HostArchitecture, RawValuesAreHostNames) {
    EXPECT_EQ(encodeToString(std::vector<Arch>(allVeltraneArchitectures.begin(),
                                               allVeltraneArchitectures.end())),
              R"(["arm64","x86_64","unknown"])");
    EXPECT_EQ(decodeFromString<Arch>(R"("x86_64")"), Arch::x86_64);
    EXPECT_THROW(static_cast<void>(decodeFromString<Arch>(R"("ARM64")")), JSONDecodingError);
    EXPECT_THROW(static_cast<void>(decodeFromString<Arch>(R"("aarch64")")), JSONDecodingError);
}

TEST(HostArchitecture, MatchesNameByPlainContainment) {
    struct Case {
        std::vector<std::string> names;
        bool arm;
        bool intel;
    };
    const std::vector<Case> cases = {
        {{"Apple Silicon"}, true, false},        {{"Intel"}, false, false},
        {{"Intel 64-bit", "ARM64"}, true, true}, {{"x86_64h"}, false, true},
        {{"linux-aarch64"}, true, false},        {{}, false, false},
    };
    for (const auto& c : cases) {
        const std::string described = c.names.empty() ? "<none>" : c.names.front();
        EXPECT_EQ(matchesName(c.names, Arch::arm64), c.arm) << described;
        EXPECT_EQ(matchesName(c.names, Arch::x86_64), c.intel) << described;
        EXPECT_FALSE(matchesName(c.names, Arch::unknown)) << described;
    }
}

TEST(HostArchitecture, TokensCountOnlyAsSeparateWords) {
    struct Case {
        std::string text;
        std::string token;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"app-arm64.dmg", "arm64", true},
        {"arm64", "arm64", true},
        {"app-arm64e.dmg", "arm64", false},
        {"app-xarm64.dmg", "arm64", false},
        {"tool-x640.zip", "x64", false},
        {"x640-x64", "x64", true},         // a later occurrence can still count
        {"app_arm64_.zip", "arm64", true}, // "_" is neither a letter nor a number
        {"ARM64", "arm64", false},         // the search is case-sensitive
        {"\u00e9arm64", "arm64", false},   // letters of any script join the word
        {"\u0663arm64", "arm64", false},   // so do numerals of any script
        {"e\u0301arm64", "arm64", false},  // a combining mark belongs to its letter
        {"arm64\u0301", "arm64", false},   // and changes the token's last character
        {"\u2014arm64\u2014", "arm64", true},
        {"arm", "arm64", false},
        {"", "arm64", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textContainsToken(c.text, c.token), c.expected) << c.text << " / " << c.token;
    }
    const std::string_view tokens[] = {"amd64", "x64"};
    EXPECT_TRUE(textContainsAnyToken("tool x64", tokens));
    EXPECT_FALSE(textContainsAnyToken("tool x6", tokens));
}

TEST(HostArchitecture, InferArchitectureFromAssetName) {
    struct Case {
        std::string name;
        AssetNameArchitectures expected;
    };
    const std::vector<Case> cases = {
        {"App-arm64.dmg", {true, false, false}},
        {"app_x64.zip", {false, true, false}},
        {"App-universal.dmg", {false, false, true}},
        {"App-Universal2.pkg", {false, false, true}},
        {"App-arm64e.dmg", {false, false, false}},
        {"Tool-x640.zip", {false, false, false}},
        {"App-Silicon.dmg", {true, false, false}},
        {"app silicon\tbuild.zip", {true, false, false}},
        {"siliconvalley.zip", {false, false, false}},
        {"App-siliconvalley.zip", {false, false, false}},
        {"Silicon", {true, false, false}},
        {"releases/darwin-arm/", {true, false, false}},
        {"App-Apple_Silicon.dmg", {true, false, false}},
        {"App-arm64-x86_64.zip", {true, true, false}},
        {"App-Intel.dmg", {false, true, false}},
        {"App-INTEL_64.dmg", {false, true, false}},
        {"App.dmg", {false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inferArchitectureFromAssetName(c.name), c.expected) << c.name;
    }
}

TEST(HostArchitecture, AssetNameSuitsArchitecture) {
    struct Case {
        std::optional<std::string> url;
        bool arm;
        bool intel;
        bool unknown;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true, true, true},
        {"https://example.com/App.dmg", true, true, true},
        {"https://example.com/App-intel.dmg", false, true, false},
        {"https://example.com/App-arm64.dmg", true, false, false},
        {"https://example.com/App-arm64-x86_64.zip", true, true, true},
        {"https://example.com/App-universal-arm64.zip", true, true, true},
        {"https://example.com/App%2Darm64.dmg", true, false, false},
        // The component is already decoded once; escapes that remain are removed too.
        {"https://example.com/App%252Dx64.dmg", false, true, false},
        // An escape that cannot be removed leaves the component as it is.
        {"https://example.com/App%25zz-x64.dmg", false, true, false},
    };
    for (const auto& c : cases) {
        std::optional<URL> url;
        if (c.url) {
            url = URL::fromString(*c.url);
            ASSERT_TRUE(url) << *c.url;
        }
        const std::string described = c.url.value_or("<none>");
        EXPECT_EQ(assetNameSuitsArchitecture(url, Arch::arm64), c.arm) << described;
        EXPECT_EQ(assetNameSuitsArchitecture(url, Arch::x86_64), c.intel) << described;
        EXPECT_EQ(assetNameSuitsArchitecture(url, Arch::unknown), c.unknown) << described;
    }
}

TEST(HostArchitecture, ReleaseSegmentsPreferTheHostOverArchitectureWords) {
    using Text = std::optional<std::string>;
    EXPECT_EQ(releasePlatformName(Text("linux-arm64"), Arch::x86_64), Text("macos-x64"));
    EXPECT_EQ(releasePlatformName(Text("linux-arm64"), Arch::arm64), Text("macos-arm64"));
    EXPECT_EQ(releasePlatformName(Text(" darwin\n"), Arch::arm64), Text("darwin"));
    EXPECT_EQ(releasePlatformName(Text("  "), Arch::arm64), Text("macos-arm64"));
    EXPECT_EQ(releasePlatformName(std::nullopt, Arch::x86_64), Text("macos-x64"));
    EXPECT_EQ(releasePlatformName(Text(" linux-arm64 "), Arch::unknown), Text(" linux-arm64 "));
    EXPECT_EQ(releasePlatformName(std::nullopt, Arch::unknown), std::nullopt);
    // Only Apple silicon and Intel words give way; a universal word is kept.
    EXPECT_EQ(releasePlatformName(Text("universal"), Arch::x86_64), Text("universal"));

    EXPECT_EQ(releaseArchitectureName(Text("amd64"), Arch::arm64), Text("arm64"));
    EXPECT_EQ(releaseArchitectureName(std::nullopt, Arch::x86_64), Text("x64"));
    EXPECT_EQ(releaseArchitectureName(Text("ppc"), Arch::x86_64), Text("ppc"));
}

TEST(HostArchitecture, HostValueIsAskedOnceAndAgreesWithTheMachine) {
    EXPECT_EQ(&hostMachineName(), &hostMachineName());
    EXPECT_EQ(hostMachineName(), veltraneArchitectureMachineName(LinuxHostFacts()));
    EXPECT_EQ(hostVeltraneArchitecture(), currentVeltraneArchitecture(LinuxHostFacts()));
}

} // namespace
} // namespace veltrane
