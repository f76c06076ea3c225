#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Model/CatalogUpdatePolicyRules.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Policy = CatalogUpdatePolicy;
using testing::makeTestItem;

Item itemOnChannel(AppReleaseChannel channel) {
    return makeTestItem([&](Item& item) {
        AppVersionMetadata installed;
        installed.marketingVersion = item.version;
        installed.releaseChannel = channel;
        item.installedVersionMetadata = installed;
    });
}

// The pinned beta rule's application: a stable installed copy, validly signed.
Item droppy() {
    auto item = itemOnChannel(AppReleaseChannel::stable);
    item.bundleIdentifier = "App.Droppy.Droppy";
    item.teamIdentifier = "d8rp4y7q2k";
    item.path = "/Applications/Droppy.app";
    return item;
}

Policy droppyPolicy() {
    Policy policy;
    policy.requiredReleaseChannel = AppReleaseChannel::beta;
    policy.management = Policy::Management::vendorManaged;
    policy.vendorAction = Policy::VendorAction::openApplication;
    return policy;
}

class ReleaseChannelGateTest : public ::testing::Test {
protected:
    ReleaseChannelGateTest() { environment.defaults = defaults.get(); }

    bool allows(const Policy& policy, const Item& item, bool includeBeta) const {
        return allowsOfferedReleaseChannel(policy, item, includeBeta, environment);
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    InventoryRuleEnvironment environment;
};

TEST_F(ReleaseChannelGateTest, WithoutARequiredChannelEveryItemPasses) {
    for (const auto channel : allAppReleaseChannels) {
        EXPECT_TRUE(allows(Policy{}, itemOnChannel(channel), false));
    }
}

TEST_F(ReleaseChannelGateTest, InstalledCopyMustBeOnTheRequiredChannel) {
    Policy policy;
    policy.requiredReleaseChannel = AppReleaseChannel::stable;
    EXPECT_TRUE(allows(policy, itemOnChannel(AppReleaseChannel::stable), true));
    EXPECT_FALSE(allows(policy, itemOnChannel(AppReleaseChannel::beta), true));
    policy.requiredReleaseChannel = AppReleaseChannel::beta;
    EXPECT_TRUE(allows(policy, itemOnChannel(AppReleaseChannel::beta), false));
    EXPECT_FALSE(allows(policy, itemOnChannel(AppReleaseChannel::stable), true));
    // The pinned beta rule needs its own application even with a matching policy shape.
    EXPECT_FALSE(allows(droppyPolicy(), itemOnChannel(AppReleaseChannel::stable), true));
}

TEST_F(ReleaseChannelGateTest, PinnedBetaRuleFollowsTheReleasePreference) {
    const auto item = droppy();
    EXPECT_FALSE(allows(droppyPolicy(), item, false));
    EXPECT_TRUE(allows(droppyPolicy(), item, true));

    setStoredApplicationReleasePreference(ApplicationReleasePreference::beta, item, *defaults);
    EXPECT_TRUE(allows(droppyPolicy(), item, false));
    setStoredApplicationReleasePreference(ApplicationReleasePreference::stable, item, *defaults);
    EXPECT_FALSE(allows(droppyPolicy(), item, true));

    // Without a defaults domain the preference is automatic.
    InventoryRuleEnvironment bare;
    EXPECT_TRUE(allowsOfferedReleaseChannel(droppyPolicy(), item, true, bare));
    EXPECT_FALSE(allowsOfferedReleaseChannel(droppyPolicy(), item, false, bare));
}

TEST_F(ReleaseChannelGateTest, PinnedBetaRuleRefusesAnythingButItsExactShape) {
    struct Case {
        const char* what;
        std::function<void(Item&, Policy&)> adjust;
    };
    const Case cases[] = {
        {"required stable, installed beta",
         [](Item& i, Policy& p) {
             p.requiredReleaseChannel = AppReleaseChannel::stable;
             i.installedVersionMetadata->releaseChannel = AppReleaseChannel::beta;
         }},
        {"required release candidate",
         [](Item&, Policy& p) { p.requiredReleaseChannel = AppReleaseChannel::releaseCandidate; }},
        {"standard management",
         [](Item&, Policy& p) { p.management = Policy::Management::standard; }},
        {"no vendor action", [](Item&, Policy& p) { p.vendorAction.reset(); }},
        {"homepage action",
         [](Item&, Policy& p) { p.vendorAction = Policy::VendorAction::openHomepage; }},
        {"other application", [](Item& i, Policy&) { i.bundleIdentifier = "app.droppy.droppy2"; }},
        {"identifier with white space",
         [](Item& i, Policy&) { i.bundleIdentifier = " app.droppy.droppy"; }},
        {"no team", [](Item& i, Policy&) { i.teamIdentifier.reset(); }},
        {"other team", [](Item& i, Policy&) { i.teamIdentifier = "ABCDE12345"; }},
        {"invalid signature",
         [](Item& i, Policy&) { i.signingStatus = Item::SigningStatus::invalid; }},
        {"unsigned", [](Item& i, Policy&) { i.signingStatus = Item::SigningStatus::unsigned_; }},
    };
    for (const auto& c : cases) {
        auto item = droppy();
        auto policy = droppyPolicy();
        c.adjust(item, policy);
        setStoredApplicationReleasePreference(ApplicationReleasePreference::beta, item, *defaults);
        EXPECT_FALSE(allows(policy, item, true)) << c.what;
    }
    auto managed = droppy();
    managed.signingStatus = Item::SigningStatus::managed;
    EXPECT_TRUE(allows(droppyPolicy(), managed, true));
}

} // namespace
} // namespace veltrane
