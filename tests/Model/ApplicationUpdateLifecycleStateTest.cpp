#include "Veltrane/Updates/ApplicationUpdateLifecycleState.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using IDs = std::set<std::string>;
using State = ApplicationUpdateLifecycleState;

TEST(ApplicationUpdateLifecycleStateTest, EmptyStateHasNoActivity) {
    const State state;
    EXPECT_FALSE(state.hasActivity());
    EXPECT_TRUE(state.activeApplicationIDs().empty());
}

TEST(ApplicationUpdateLifecycleStateTest, ActivityAndActiveIDsPerField) {
    struct Case {
        const char* field;
        void (*put)(State&);
        bool activity;
        bool active;
    };
    const Case cases[] = {
        {"downloading", [](State& s) { s.downloadingApplicationIDs.insert("a"); }, true, false},
        {"installing", [](State& s) { s.installingApplicationIDs.insert("a"); }, true, true},
        {"microsoft", [](State& s) { s.updatingWithMicrosoftAutoUpdateIDs.insert("a"); }, true,
         true},
        {"google", [](State& s) { s.updatingWithGoogleSoftwareUpdateIDs.insert("a"); }, true, true},
        {"adobe", [](State& s) { s.updatingWithAdobeRemoteUpdateManagerIDs.insert("a"); }, true,
         true},
        {"docker", [](State& s) { s.updatingWithDockerDesktopIDs.insert("a"); }, true, true},
        {"homebrew", [](State& s) { s.updatingWithHomebrewIDs.insert("a"); }, true, true},
        {"vendor", [](State& s) { s.updatingWithVendorManagedIDs.insert("a"); }, true, true},
        {"quitting", [](State& s) { s.quittingApplicationIDs.insert("a"); }, true, false},
        {"stopped", [](State& s) { s.applicationsStoppedForUpdateIDs.insert("a"); }, false, false},
        {"progress", [](State& s) { s.progressByApplicationID["a"] = {}; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        State state;
        c.put(state);
        EXPECT_EQ(state.hasActivity(), c.activity);
        EXPECT_EQ(state.activeApplicationIDs(), c.active ? IDs{"a"} : IDs{});
    }
}

TEST(ApplicationUpdateLifecycleStateTest, ActiveIDsAreTheUnionListedOnce) {
    State state;
    state.installingApplicationIDs = {"a", "b"};
    state.updatingWithHomebrewIDs = {"a", "c"};
    state.updatingWithDockerDesktopIDs = {"d"};
    state.downloadingApplicationIDs = {"e"};
    state.quittingApplicationIDs = {"f"};
    EXPECT_EQ(state.activeApplicationIDs(), (IDs{"a", "b", "c", "d"}));
}

TEST(ApplicationUpdateLifecycleStateTest, SetVendorUpdatingChangesOnlyTheRoutesSet) {
    const struct {
        VendorUpdateExecutionRoute route;
        IDs State::*set;
    } routes[] = {
        {VendorUpdateExecutionRoute::microsoftAutoUpdate,
         &State::updatingWithMicrosoftAutoUpdateIDs},
        {VendorUpdateExecutionRoute::googleSoftwareUpdate,
         &State::updatingWithGoogleSoftwareUpdateIDs},
        {VendorUpdateExecutionRoute::adobeRemoteUpdateManager,
         &State::updatingWithAdobeRemoteUpdateManagerIDs},
        {VendorUpdateExecutionRoute::dockerDesktop, &State::updatingWithDockerDesktopIDs},
        {VendorUpdateExecutionRoute::homebrew, &State::updatingWithHomebrewIDs},
    };
    ASSERT_EQ(std::size(routes), allVendorUpdateExecutionRoutes.size());
    for (const auto& [route, set] : routes) {
        SCOPED_TRACE(std::string(caseName(route)));
        State state;
        state.setVendorUpdating(true, "a", route);
        state.setVendorUpdating(true, "a", route); // already present: no change
        State expected;
        (expected.*set).insert("a");
        EXPECT_EQ(state, expected);

        state.setVendorUpdating(false, "b", route); // absent: no change
        EXPECT_EQ(state, expected);
        state.setVendorUpdating(false, "a", route);
        EXPECT_EQ(state, State{});
    }
}

TEST(ApplicationUpdateLifecycleStateTest, EqualityComparesEveryFieldByContent) {
    State a;
    a.progressByApplicationID["x"].title = "Downloading";
    State b = a;
    EXPECT_EQ(a, b);
    b.progressByApplicationID["x"].title = "Installing";
    EXPECT_NE(a, b);
    b = a;
    b.applicationsStoppedForUpdateIDs.insert("x");
    EXPECT_NE(a, b);
}

} // namespace
} // namespace veltrane
