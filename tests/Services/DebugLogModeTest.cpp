#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/DebugLogMode.h"
#include "Veltrane/Services/DebugLogModeChange.h"

namespace veltrane {
namespace {

TEST(DebugModeStateTest, ResolvesFromPreferenceArgumentOrEnvironment) {
    struct Case {
        std::optional<PropertyListValue> stored;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        bool expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {}, {}, false},
        {PropertyListValue(true), {}, {}, true},
        {PropertyListValue(false), {}, {}, false},
        {PropertyListValue(std::string("YES")), {}, {}, true},
        {std::nullopt, {"/Applications/Veltrane", "--veltrane-debug-mode"}, {}, true},
        {PropertyListValue(false), {"--veltrane-debug-mode"}, {}, true},
        {std::nullopt, {"--veltrane-debug-mode=1"}, {}, false},
        {std::nullopt, {}, {{"VELTRANE_DEBUG_MODE", " On\n"}}, true},
        {std::nullopt, {}, {{"VELTRANE_DEBUG_MODE", "TRUE"}}, true},
        {std::nullopt, {}, {{"VELTRANE_DEBUG_MODE", "1"}}, true},
        {std::nullopt, {}, {{"VELTRANE_DEBUG_MODE", "yes"}}, true},
        {std::nullopt, {}, {{"VELTRANE_DEBUG_MODE", "enabled"}}, false},
        {std::nullopt, {}, {{"VELTRANE_DEBUG_MODE", ""}}, false},
    };
    for (const auto& testCase : cases) {
        auto defaults = UserDefaults::inMemory();
        if (testCase.stored) {
            defaults->set(preference_keys::debugModeEnabled, *testCase.stored);
        }
        const auto state = DebugModeState::resolve(*defaults, testCase.arguments,
                                                   environmentFromMap(testCase.environment));
        EXPECT_EQ(state.isActive(), testCase.expected)
            << (testCase.arguments.empty() ? "" : testCase.arguments.back());
    }
}

TEST(DebugModeChangeTest, AlertsHaveTheirTextsAndButtonOrder) {
    const auto on = debugModeChangeAlert(true);
    EXPECT_EQ(on.messageText, "Turn On Debug Mode?");
    EXPECT_EQ(on.style, DebugLogAlertStyle::informational);
    EXPECT_EQ(on.buttonTitles, (std::vector<std::string>{"Restart Now", "Later", "Cancel"}));
    const auto off = debugModeChangeAlert(false);
    EXPECT_EQ(off.messageText, "Turn Off Debug Mode?");
    EXPECT_EQ(off.informativeText, "Restart Veltrane to stop diagnostic capture. Your most recent "
                                   "Debug Mode session remains available to save or submit.");
    const auto restart = debugModeRestartAlert();
    EXPECT_EQ(restart.messageText, "Restart Veltrane?");
    EXPECT_EQ(restart.buttonTitles, (std::vector<std::string>{"Restart Now", "Cancel"}));

    EXPECT_EQ(debugModeChangeChoice(0), DebugModeChangeChoice::restartNow);
    EXPECT_EQ(debugModeChangeChoice(1), DebugModeChangeChoice::later);
    EXPECT_EQ(debugModeChangeChoice(2), DebugModeChangeChoice::cancel);
    EXPECT_EQ(debugModeChangeChoice(std::nullopt), DebugModeChangeChoice::cancel);
    EXPECT_TRUE(debugModeRestartConfirmed(0));
    EXPECT_FALSE(debugModeRestartConfirmed(1));
    EXPECT_FALSE(debugModeRestartConfirmed(std::nullopt));
}

TEST(DebugModeChangeTest, ChoicesStoreThePreferenceAndDecideTheRestart) {
    const DebugModeState running(false);
    auto defaults = UserDefaults::inMemory();

    EXPECT_EQ(applyDebugModeChangeChoice(DebugModeChangeChoice::cancel, true, *defaults),
              std::nullopt);
    EXPECT_FALSE(defaults->objectForKey(preference_keys::debugModeEnabled));
    EXPECT_FALSE(debugModeRestartIsPending(running, *defaults));

    EXPECT_EQ(applyDebugModeChangeChoice(DebugModeChangeChoice::later, true, *defaults),
              std::nullopt);
    EXPECT_TRUE(storedDebugModePreference(*defaults));
    EXPECT_TRUE(debugModeRestartIsPending(running, *defaults));

    EXPECT_EQ(applyDebugModeChangeChoice(DebugModeChangeChoice::restartNow, false, *defaults),
              false);
    EXPECT_FALSE(debugModeRestartIsPending(running, *defaults));
}

TEST(DebugModeChangeTest, RelaunchPassesTheArgumentOnlyForDebugMode) {
    auto defaults = UserDefaults::inMemory();
    const auto on = prepareRelaunch("/Applications/Veltrane.app", true, *defaults);
    EXPECT_EQ(on.arguments, std::vector<std::string>{"--veltrane-debug-mode"});
    EXPECT_TRUE(on.activates);
    EXPECT_TRUE(on.createsNewInstance);
    EXPECT_EQ(on.applicationBundle, "/Applications/Veltrane.app");
    EXPECT_TRUE(prepareRelaunch("/Applications/Veltrane.app", false, *defaults).arguments.empty());

    EXPECT_EQ(relaunchOutcomeAlert(std::nullopt), std::nullopt);
    const auto failed = relaunchOutcomeAlert(std::string("The application could not be opened."));
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, makeDebugLogAlert("Veltrane Could Not Restart",
                                         "The application could not be opened."));
    EXPECT_EQ(failed->buttonTitles, std::vector<std::string>{"OK"});
    EXPECT_EQ(failed->style, DebugLogAlertStyle::warning);
}

} // namespace
} // namespace veltrane
