#include "Veltrane/Vendors/Tauri/TauriUpdateManifest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Vendors/Tauri/TauriUpdateProvider.h"

namespace veltrane {
namespace {

using Arch = UpdateArtifactArchitecture;

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string entry(std::string_view file, std::string_view signature = "sig") {
    return R"({"url": "https://dl.example.com/)" + std::string(file) + R"(", "signature": ")" +
           std::string(signature) + R"("})";
}

std::optional<TauriUpdateManifest> read(const std::string& platforms,
                                        std::string_view architecture) {
    const std::string document =
        R"({"version": " 2.1.0 ", "notes": " Fixes ", "platforms": {)" + platforms + "}}";
    return parseTauriUpdateManifest(bytes(document), architecture);
}

std::vector<Arch> architectures(const std::optional<TauriUpdateManifest>& manifest) {
    std::vector<Arch> result;
    if (manifest) {
        for (const auto& artifact : manifest->artifacts) {
            result.push_back(artifact.architecture);
        }
    }
    return result;
}

TEST(TauriUpdateManifestTest, ReadsEveryMacOSEntryOnceTheChosenOneIsComplete) {
    const auto manifest = read(R"("darwin-aarch64": )" + entry("App_aarch64.app.tar.gz", " s1 ") +
                                   R"(, "linux-x86_64": )" + entry("app.AppImage") +
                                   R"(, "windows-x86_64": )" + entry("app.msi") +
                                   R"(, "darwin-x86_64": )" + entry("App_x64.app.tar.gz"),
                               "aarch64");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "2.1.0");
    EXPECT_EQ(manifest->notes, "Fixes");
    ASSERT_EQ(manifest->artifacts.size(), 2U);
    const auto& first = manifest->artifacts[0];
    EXPECT_EQ(first.architecture, Arch::arm64);
    EXPECT_EQ(first.downloadURL, URL::fromString("https://dl.example.com/App_aarch64.app.tar.gz"));
    EXPECT_EQ(first.vendorArchiveSignature, "s1");
    EXPECT_EQ(first.version, "2.1.0");
    EXPECT_EQ(first.disposition, UpdateArtifactDisposition::vendorManaged);
    EXPECT_EQ(first.evidence, (std::set<UpdateArtifactEvidence>{
                                  UpdateArtifactEvidence::vendorArchiveSignature,
                                  UpdateArtifactEvidence::embeddedPublisherMetadata}));
    EXPECT_FALSE(first.expectedSHA256 || first.sparkleArchiveSignature || first.build);
    EXPECT_EQ(manifest->artifacts[1].architecture, Arch::x86_64);
}

TEST(TauriUpdateManifestTest, ChoosesThisMacsEntry) {
    const struct {
        std::string platforms;
        std::string architecture;
        std::vector<Arch> expected; // empty: no manifest
    } cases[] = {
        {R"("DARWIN-AARCH64": )" + entry("a"), "aarch64", {Arch::arm64}},
        {R"("darwin-universal": )" + entry("a"), "aarch64", {Arch::universal}},
        {R"("darwin-universal": )" + entry("a"), "x86_64", {Arch::universal}},
        {R"("macos-x86_64": )" + entry("a"), "x86_64", {Arch::x86_64}},
        // A candidate that is not an object gives way to the next rule.
        {R"("darwin-aarch64": "https://dl.example.com/a", "darwin-universal": )" + entry("u"),
         "aarch64",
         {Arch::universal}},
        // The chosen entry is plain http: nothing, whatever the others offer.
        {R"("darwin-aarch64": {"url": "http://dl.example.com/a", "signature": "s"},)"
         R"( "darwin-universal": )" +
             entry("u"),
         "aarch64",
         {}},
        {R"("darwin-aarch64": )" + entry("a", "  "), "aarch64", {}},
        {R"("darwin-x86_64": )" + entry("a"), "aarch64", {}},
        {R"("linux-aarch64": )" + entry("a"), "aarch64", {}},
        {R"("macos-silicon": )" + entry("a") + R"(, "darwin-aarch64": )" + entry("b"), "aarch64",
         {Arch::arm64, Arch::arm64}},
        {R"("darwin-aarch64": )" + entry("b") + R"(, "darwin-arm64-x86_64": )" + entry("c"),
         "aarch64",
         {Arch::arm64, Arch::unspecified}},
        // An incomplete macOS entry beside the chosen one is skipped.
        {R"("darwin-aarch64": )" + entry("b") + R"(, "darwin-x86_64": {"url": "https://x.example/c"})",
         "aarch64",
         {Arch::arm64}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(architectures(read(c.platforms, c.architecture)), c.expected)
            << c.platforms << " for " << c.architecture;
    }
}

TEST(TauriUpdateManifestTest, ReadsSingleReleasesAndRefusesOtherDocuments) {
    const auto single = parseTauriUpdateManifest(
        bytes(R"({"version": "1.0", "url": "https://dl.example.com/a.tar.gz", "signature": "s",)"
              R"( "platforms": []})"),
        "x86_64");
    ASSERT_TRUE(single);
    EXPECT_EQ(architectures(single), std::vector<Arch>{Arch::x86_64});
    EXPECT_EQ(single->notes, std::nullopt);

    for (const std::string_view refused :
         {R"({"version": "   ", "url": "https://a.example/a", "signature": "s"})",
          R"({"url": "https://a.example/a", "signature": "s"})",
          R"({"version": 2, "url": "https://a.example/a", "signature": "s"})",
          R"({"version": "1", "url": "https://a.example/a", "signature": "s",})",
          R"({"version": "1", /* note */ "url": "https://a.example/a", "signature": "s"})",
          R"({"version": "1", "url": "/relative", "signature": "s"})", R"(["version"])",
          "not json", ""}) {
        EXPECT_EQ(parseTauriUpdateManifest(bytes(refused), "aarch64"), std::nullopt) << refused;
    }
    EXPECT_EQ(tauriPlatformArchitecture("Apple-Silicon"), Arch::arm64);
    EXPECT_EQ(tauriPlatformArchitecture("darwin-universal2"), Arch::universal);
}

TEST(TauriUpdateProviderTest, ManifestReleaseKeepsVersionAndNotesWithoutASuitableRelease) {
    using Release = TauriUpdateProvider::ManifestRelease;
    const auto unsigned_ = TauriUpdateProvider::manifestRelease(
        bytes(R"({"version": " 3.0 ", "notes": "  <p>New</p> ", "platforms": {}})"), "aarch64");
    EXPECT_EQ(unsigned_, (Release{.version = "3.0", .notes = "<p>New</p>", .artifacts = {}}));

    const auto signed_ = TauriUpdateProvider::manifestRelease(
        bytes(R"({"version": "3.0", "notes": " ", "platforms": {"darwin-aarch64": )" +
              entry("a") + "}}"),
        "aarch64");
    EXPECT_EQ(signed_.version, "3.0");
    EXPECT_EQ(signed_.notes, std::nullopt);
    EXPECT_EQ(signed_.artifacts.size(), 1U);

    EXPECT_EQ(TauriUpdateProvider::manifestRelease(bytes(R"({"notes": 5})"), "x86_64"), Release{});
    EXPECT_EQ(TauriUpdateProvider::manifestRelease(bytes("[1, 2]"), "x86_64"), Release{});
    EXPECT_EQ(TauriUpdateProvider::manifestRelease(bytes("{"), "x86_64"), Release{});
}

} // namespace
} // namespace veltrane
