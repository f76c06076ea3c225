#include "Veltrane/Catalog/PackageRegistryCatalogResolvers.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogResolverTestSupport.h"

namespace veltrane {
namespace {

using testing::absoluteText;
using testing::RecordedCatalogFetch;

const std::string npmDocument = R"({
  "dist-tags": {"latest": "3.2.1", "next": "4.0.0-beta.1"},
  "versions": {
    "3.2.1": {"dist": {"tarball": "https://registry.npmjs.org/tool/-/tool-3.2.1.tgz"}},
    "4.0.0-beta.1": {}
  }})";

TEST(PackageRegistryCatalogResolvers, NpmLatestTagAndTarball) {
    RecordedCatalogFetch fetch;
    fetch.serve("https://registry.npmjs.org/tool", npmDocument);
    fetch.serve("https://registry.npmjs.org/@scope%2Ftool",
                R"({"dist-tags":{"latest":"9.0.0"},"versions":{}})");
    fetch.serve("https://registry.npmjs.org/untagged", R"({"dist-tags":{},"versions":{}})");

    CuratedCatalogUpdateSource byRepo;
    byRepo.repo = "tool"; // used when the package name is absent
    const auto metadata = resolveNpmPackage(byRepo, fetch.fetch());
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->latestVersion, "3.2.1");
    EXPECT_EQ(absoluteText(metadata->downloadURL),
              "https://registry.npmjs.org/tool/-/tool-3.2.1.tgz");
    EXPECT_TRUE(metadata->updateArtifacts.empty());
    EXPECT_FALSE(metadata->expectedSHA256.has_value());

    CuratedCatalogUpdateSource scoped;
    scoped.packageName = " @scope/tool ";
    const auto scopedMetadata = resolveNpmPackage(scoped, fetch.fetch());
    ASSERT_TRUE(scopedMetadata.has_value());
    EXPECT_EQ(scopedMetadata->latestVersion, "9.0.0"); // a version missing from `versions`
    EXPECT_FALSE(scopedMetadata->downloadURL.has_value());

    CuratedCatalogUpdateSource untagged;
    untagged.packageName = "untagged";
    EXPECT_EQ(resolveNpmPackage(untagged, fetch.fetch()), std::nullopt);
    EXPECT_EQ(resolveNpmPackage(CuratedCatalogUpdateSource{}, fetch.fetch()), std::nullopt);
    EXPECT_EQ(fetch.requests(),
              (std::vector<std::string>{"https://registry.npmjs.org/tool",
                                        "https://registry.npmjs.org/@scope%2Ftool",
                                        "https://registry.npmjs.org/untagged"}));

    RecordedCatalogFetch broken;
    broken.serve("https://registry.npmjs.org/tool",
                 R"({"dist-tags":{"latest":"1"},"versions":{"1":{"dist":{"tarball":7}}}})");
    EXPECT_THROW((void)resolveNpmPackage(byRepo, broken.fetch()), JSONDecodingError);
}

const std::string pypiDocument = R"({
  "info": {"version": "1.4.0", "summary": "ignored"},
  "urls": [
    {"filename": "tool-1.4.0-py3-none-any.whl", "url": "https://files.example.org/a.whl"},
    {"filename": "tool-1.4.0.tar.gz", "url": "https://files.example.org/b.tar.gz"}
  ]})";

TEST(PackageRegistryCatalogResolvers, PyPIFileChoice) {
    RecordedCatalogFetch fetch;
    fetch.serve("https://pypi.org/pypi/Tool-Kit/json", pypiDocument);

    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> pattern;
        const char* download;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "https://files.example.org/a.whl"},
        {std::nullopt, "*.tar.gz", "https://files.example.org/b.tar.gz"},
        {"TOOL-1.4.0.tar.gz", std::nullopt, "https://files.example.org/a.whl"}, // exact only
        {"tool-1.4.0.tar.gz", "*.whl", "https://files.example.org/b.tar.gz"},   // name wins
        {"", "*.tar.gz", "https://files.example.org/b.tar.gz"},
    };
    for (const Case& testCase : cases) {
        CuratedCatalogUpdateSource source;
        source.projectName = "  ";
        source.packageName = "Tool-Kit";
        source.downloadAssetName = testCase.name;
        source.downloadAssetPattern = testCase.pattern;
        const auto metadata = resolvePyPIProject(source, fetch.fetch());
        ASSERT_TRUE(metadata.has_value());
        EXPECT_EQ(metadata->latestVersion, "1.4.0");
        EXPECT_EQ(absoluteText(metadata->downloadURL), testCase.download)
            << testCase.name.value_or("-") << " " << testCase.pattern.value_or("-");
    }

    RecordedCatalogFetch sparse;
    sparse.serve("https://pypi.org/pypi/tool/json",
                 R"({"info":{},"urls":[{"filename":"tool.tar.gz"}]})");
    CuratedCatalogUpdateSource plain;
    plain.repo = "tool";
    const auto metadata = resolvePyPIProject(plain, sparse.fetch());
    ASSERT_TRUE(metadata.has_value());
    EXPECT_FALSE(metadata->latestVersion.has_value());
    EXPECT_FALSE(metadata->downloadURL.has_value());

    RecordedCatalogFetch missingFilename;
    missingFilename.serve("https://pypi.org/pypi/tool/json",
                          R"({"info":{},"urls":[{"url":"https://files.example.org/a.whl"}]})");
    EXPECT_THROW((void)resolvePyPIProject(plain, missingFilename.fetch()), JSONDecodingError);
}

TEST(PackageRegistryCatalogResolvers, RegistryNameEncoding) {
    EXPECT_EQ(registryPercentEncodedName("@scope/tool"), "@scope%2Ftool");
    EXPECT_EQ(registryPercentEncodedName("a b+c~d_e.f-g"), "a%20b%2Bc~d_e.f-g");
    EXPECT_EQ(registryPercentEncodedName("café"), "café"); // Unicode letters stay
    EXPECT_EQ(registryPercentEncodedName("x?y#z%"), "x%3Fy%23z%25");
    EXPECT_EQ(registryPercentEncodedName("\xff"), std::nullopt);
}

} // namespace
} // namespace veltrane
