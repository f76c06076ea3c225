#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/DeploymentSettings.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

const std::set<std::string, std::less<>> known{"a.team", "b.hosts", "c.digest"};

TEST(DeploymentSettingsTest, ReadsTextsListsAndTreatsEmptyAsAbsent) {
    const auto settings = DeploymentSettings::fromJSON(
        R"({"a.team": "ABCDE12345", "b.hosts": ["one.example", "", "two.example"],
            "c.digest": null})",
        known);
    EXPECT_EQ(settings.text("a.team"), std::optional<std::string>("ABCDE12345"));
    EXPECT_EQ(settings.texts("a.team"), (std::vector<std::string>{"ABCDE12345"}));
    EXPECT_EQ(settings.texts("b.hosts"), (std::vector<std::string>{"one.example", "two.example"}));
    EXPECT_FALSE(settings.text("b.hosts"));
    EXPECT_FALSE(settings.text("c.digest"));
    EXPECT_EQ(settings.textOrEmpty("c.digest"), "");
    EXPECT_EQ(settings.suppliedNames(), (std::vector<std::string>{"a.team", "b.hosts"}));

    const auto empty = DeploymentSettings::fromJSON(R"({"a.team": "", "b.hosts": []})", known);
    EXPECT_TRUE(empty.suppliedNames().empty());
}

TEST(DeploymentSettingsTest, RefusesWhatItCannotReadFully) {
    const std::vector<std::string> refused{
        R"(["a.team"])",               // not an object
        R"({"a.team": 12})",           // a number
        R"({"b.hosts": ["x", 1]})",    // a list with a number
        R"({"a.teem": "ABCDE12345"})", // a misspelt name would leave its rule off unnoticed
        R"({"a.team": )",              // not JSON
    };
    for (const auto& json : refused) {
        EXPECT_THROW((void)DeploymentSettings::fromJSON(json, known), DeploymentSettingsError)
            << json;
    }
}

TEST(DeploymentSettingsTest, LoadsOnlyRegularFiles) {
    testing::Sandbox sandbox;
    const auto path = sandbox.writeFile("deployment.json", R"({"a.team": "ABCDE12345"})");
    EXPECT_EQ(DeploymentSettings::load(path, known).text("a.team"),
              std::optional<std::string>("ABCDE12345"));
    EXPECT_THROW((void)DeploymentSettings::load(sandbox / "missing.json", known),
                 DeploymentSettingsError);
    EXPECT_THROW((void)DeploymentSettings::load(sandbox.path(), known), DeploymentSettingsError);
}

} // namespace
} // namespace veltrane
