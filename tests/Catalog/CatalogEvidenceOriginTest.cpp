#include "Veltrane/Model/CatalogEvidenceOrigin.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::decodingError;
using testing::expectEveryFieldCounts;
using testing::expectJSONText;
using testing::expectRequiredKeys;

CatalogEvidenceOrigin makeOrigin() {
    return {
        .providerIdentifiers = {"Hosted catalog:0a1b", "Veltrane.CuratedCatalogProvider:2c3d"},
        .path = "/Applications/A.app",
        .bundleIdentifier = "com.example.app",
        .version = "2.1",
        .build = "210",
        .source = "Direct",
        .teamIdentifier = " ABCDE12345",
        .signingStatus = "Valid",
        .architectures = {"arm64", "x86_64"},
    };
}

constexpr std::string_view originJSON =
    R"({"providerIdentifiers":["Hosted catalog:0a1b","Veltrane.CuratedCatalogProvider:2c3d"],)"
    R"("path":"\/Applications\/A.app","bundleIdentifier":"com.example.app","version":"2.1",)"
    R"("build":"210","source":"Direct","teamIdentifier":" ABCDE12345","signingStatus":"Valid",)"
    R"("architectures":["arm64","x86_64"]})";

TEST(CatalogEvidenceOriginTest, CodesAllNineFieldsWithTheTeamAsStored) {
    expectJSONText(makeOrigin(), originJSON);
    expectRequiredKeys<CatalogEvidenceOrigin>(
        originJSON, {"providerIdentifiers", "path", "bundleIdentifier", "version", "build",
                     "source", "signingStatus", "architectures"});
}

TEST(CatalogEvidenceOriginTest, WithoutATeamTheKeyIsOmittedAndDecodesBackEqual) {
    auto origin = makeOrigin();
    origin.teamIdentifier.reset();
    const std::string text = encodeToString(origin);
    EXPECT_EQ(text.find("teamIdentifier"), std::string::npos);
    EXPECT_EQ(decodeFromString<CatalogEvidenceOrigin>(text), origin);
}

TEST(CatalogEvidenceOriginTest, ArrayOrderAndRepeatsDoNotMatter) {
    JSON json = parseJSON(originJSON);
    json["providerIdentifiers"] = {"Veltrane.CuratedCatalogProvider:2c3d", "Hosted catalog:0a1b",
                                   "Hosted catalog:0a1b"};
    json["architectures"] = {"x86_64", "arm64"};
    const auto decoded = decodeFromJSON<CatalogEvidenceOrigin>(json);
    EXPECT_EQ(decoded, makeOrigin());
    EXPECT_EQ(std::hash<CatalogEvidenceOrigin>{}(decoded),
              std::hash<CatalogEvidenceOrigin>{}(makeOrigin()));
}

TEST(CatalogEvidenceOriginTest, WrongTypesFailTheWholeOrigin) {
    for (const auto& [key, value] :
         {std::pair{"architectures", JSON("arm64")},
          std::pair{"providerIdentifiers", JSON::array({1})}, std::pair{"teamIdentifier", JSON(10)},
          std::pair{"build", JSON(nullptr)}}) {
        JSON json = parseJSON(originJSON);
        json[key] = value;
        EXPECT_TRUE(decodingError<CatalogEvidenceOrigin>(json).has_value()) << key;
    }
}

TEST(CatalogEvidenceOriginTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<CatalogEvidenceOrigin>(
        makeOrigin(), {
                          [](auto& v) { v.providerIdentifiers.insert("Homebrew cask API:ff"); },
                          [](auto& v) { v.path = "/Applications/Utilities/A.app"; },
                          [](auto& v) { v.bundleIdentifier = "com.example.app2"; },
                          [](auto& v) { v.version = "2.2"; },
                          [](auto& v) { v.build = "211"; },
                          [](auto& v) { v.source = "Homebrew"; },
                          [](auto& v) { v.teamIdentifier = "ABCDE12345"; },
                          [](auto& v) { v.signingStatus = "Managed"; },
                          [](auto& v) { v.architectures.erase("x86_64"); },
                      });
}

} // namespace
} // namespace veltrane
