#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Vendors/Boom3D/Boom3DPublisherRules.h"
#include "Veltrane/Vendors/Parsec/ParsecPublisherRules.h"
#include "Veltrane/Vendors/PublisherRules.h"

namespace veltrane {
namespace {

using Signing = AppInventoryItem::SigningStatus;

class NamedPublisher final : public PublisherRules {
public:
    NamedPublisher(std::string name, std::vector<std::string> identifiers)
        : name_(std::move(name)), identifiers_(std::move(identifiers)) {}
    std::string_view name() const override { return name_; }
    std::vector<std::string> bundleIdentifiers() const override { return identifiers_; }

private:
    std::string name_;
    std::vector<std::string> identifiers_;
};

TEST(PublisherRuleRegistryTest, LooksUpIgnoringCaseAndKeepsRegistrationOrder) {
    PublisherRuleRegistry registry;
    EXPECT_EQ(registry.find("com.example.a"), nullptr);
    registry.add(std::make_shared<NamedPublisher>("B", std::vector<std::string>{"com.example.b"}));
    registry.add(std::make_shared<NamedPublisher>(
        "A", std::vector<std::string>{"com.example.a", "com.example.a.helper"}));

    ASSERT_NE(registry.find("COM.Example.A.Helper"), nullptr);
    EXPECT_EQ(registry.find("COM.Example.A.Helper")->name(), "A");
    EXPECT_EQ(registry.find("com.example.b")->name(), "B");
    EXPECT_EQ(registry.find("com.example"), nullptr);
    ASSERT_EQ(registry.all().size(), 2u);
    EXPECT_EQ(registry.all()[0]->name(), "B");
    EXPECT_EQ(registry.all()[1]->name(), "A");
    EXPECT_EQ(findPublisherRules(nullptr, "com.example.b"), nullptr);
}

TEST(PublisherRuleRegistryTest, RefusesAMissingModuleAndASecondPublisherForOneBundle) {
    PublisherRuleRegistry registry;
    EXPECT_THROW(registry.add(nullptr), std::invalid_argument);
    registry.add(std::make_shared<NamedPublisher>("A", std::vector<std::string>{"com.example.a"}));
    EXPECT_THROW(registry.add(std::make_shared<NamedPublisher>(
                     "C", std::vector<std::string>{"com.example.c", "COM.EXAMPLE.A"})),
                 std::invalid_argument);
    // The refused module left nothing behind.
    EXPECT_EQ(registry.find("com.example.c"), nullptr);
    EXPECT_EQ(registry.all().size(), 1u);
}

TEST(PublisherModulesTest, Boom3DAnswersNeutrallyUntilItsRulesAreBuilt) {
    PublisherRuleRegistry registry;
    registry.add(std::make_shared<Boom3DPublisherRules>());
    const auto* boom = registry.find("com.globaldelight.boom3d");
    ASSERT_NE(boom, nullptr);
    AppInventoryItem row;
    row.bundleIdentifier = "com.globaldelight.Boom3D";
    EXPECT_FALSE(boom->homebrewEvidenceBundleIdentifier(row));
    EXPECT_FALSE(boom->explainsNonActionableRelease(row));
    EXPECT_FALSE(boom->isHomebrewEntry(CatalogEntry{}));
}

TEST(PublisherModulesTest, ParsecReadsItsProductStateOnlyForItsSignedTeam) {
    int reads = 0;
    const auto state = [&reads] {
        ++reads;
        return std::optional<ParsecProductStateFacts>(ParsecProductStateFacts{"150-97c"});
    };
    DeploymentSettings configured;
    configured.set(std::string(ParsecPublisherRules::teamIdentifierSettingName), "ABCDE12345");
    const ParsecPublisherRules parsec(configured, state);
    EXPECT_EQ(parsec.deploymentSettingNames(),
              std::vector<std::string>{"parsec.teamIdentifier"});

    const std::string_view id = "tv.parsec.www";
    EXPECT_EQ(parsec.productStateVersion({id, "abcde12345", Signing::valid}), "150-97c");
    EXPECT_FALSE(parsec.productStateVersion({id, "OTHER12345", Signing::valid}));
    EXPECT_FALSE(parsec.productStateVersion({id, std::nullopt, Signing::valid}));
    EXPECT_FALSE(parsec.productStateVersion({id, "ABCDE12345", Signing::invalid}));
    EXPECT_EQ(reads, 1);

    // Without a configured team, or without the product state, nothing is read.
    const ParsecPublisherRules unconfigured(DeploymentSettings{}, state);
    EXPECT_FALSE(unconfigured.productStateVersion({id, "ABCDE12345", Signing::valid}));
    const ParsecPublisherRules stateless(configured);
    EXPECT_FALSE(stateless.productStateVersion({id, "ABCDE12345", Signing::valid}));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(stateless.collaborators(),
              (std::vector<std::pair<std::string, bool>>{{"productStateProvider", false}}));

    const ParsecPublisherRules noVersion(configured, [] {
        return std::optional<ParsecProductStateFacts>(ParsecProductStateFacts{});
    });
    EXPECT_FALSE(noVersion.productStateVersion({id, "ABCDE12345", Signing::valid}));
}

} // namespace
} // namespace veltrane
