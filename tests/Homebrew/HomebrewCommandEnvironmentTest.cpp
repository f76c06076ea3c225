#include "Veltrane/Homebrew/HomebrewCommandEnvironment.h"

#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Homebrew/HomebrewRuntimePolicy.h"
#include "Veltrane/Services/ProcessCommand.h"

#include "tests/support/FakeTool.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Settings = HomebrewToolSettings;

TEST(HomebrewCommandEnvironmentTest, PassthroughKeepsOnlySafeToolSettings) {
    const std::string longPath = "/" + std::string(4095, 'a');
    struct Case {
        std::map<std::string, std::string> input;
        Settings expected;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOMEBREW_REQUIRE_TAP_TRUST", "1"}, {"PATH", "/bin"}},
         {{"XDG_CONFIG_HOME", "/cfg"}, {"HOMEBREW_REQUIRE_TAP_TRUST", "1"}}},
        {{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOMEBREW_REQUIRE_TAP_TRUST", "0"}},
         {{"HOMEBREW_REQUIRE_TAP_TRUST", "0"}}},
        {{{"XDG_CONFIG_HOME", longPath}}, {{"XDG_CONFIG_HOME", longPath}}},
        {{{"XDG_CONFIG_HOME", longPath + "a"}}, {}},
        {{{"XDG_CONFIG_HOME", "/a\nb"}}, {}},
        {{{"XDG_CONFIG_HOME", "/a\rb"}}, {}},
        {{{"XDG_CONFIG_HOME", ""}, {"HOMEBREW_REQUIRE_TAP_TRUST", "true"}}, {}},
        {{{"HOMEBREW_REQUIRE_TAP_TRUST", " 1"}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passthroughToolEnvironment(c.input), c.expected);
        EXPECT_EQ(passthroughToolEnvironment(environmentFromMap(c.input)), c.expected);
    }
}

TEST(HomebrewCommandEnvironmentTest, IntelHomebrewIsUnavailableOnlyOnAppleSiliconWithoutRosetta) {
    const auto intel = URL::fileURL("/usr/local/bin/brew", false);
    const auto dotted = URL::fileURL("/usr/local/sbin/../bin/brew", false);
    const auto arm = URL::fileURL("/opt/homebrew/bin/brew", false);
    using Policy = HomebrewRuntimePolicy;
    EXPECT_TRUE(Policy::isIntelHomebrewUnavailable(intel, VeltraneArchitecture::arm64, false));
    EXPECT_TRUE(Policy::isIntelHomebrewUnavailable(dotted, VeltraneArchitecture::arm64, false));
    EXPECT_FALSE(Policy::isIntelHomebrewUnavailable(intel, VeltraneArchitecture::arm64, true));
    EXPECT_FALSE(Policy::isIntelHomebrewUnavailable(arm, VeltraneArchitecture::arm64, false));
    EXPECT_FALSE(Policy::isIntelHomebrewUnavailable(intel, VeltraneArchitecture::x86_64, false));
    EXPECT_FALSE(Policy::isIntelHomebrewUnavailable(intel, VeltraneArchitecture::unknown, false));
    EXPECT_STREQ(Policy::IntelHomebrewUnavailable().what(),
                 "This is an Intel Homebrew installation. Install Rosetta to use it on this Apple "
                 "silicon Mac, or install Apple silicon Homebrew in /opt/homebrew. Veltrane has "
                 "not changed your packages.");
}

// Runs the real login shell with a profile in a sandboxed home.
class LoginShellEnvironmentTest : public ::testing::Test {
protected:
    Settings read(std::map<std::string, std::string> environment) {
        environment.emplace("HOME", (sandbox_ / "home").string());
        environment.emplace("PATH", "/usr/bin:/bin");
        const auto lookup = environmentFromMap(environment);
        ProcessCommand::Collaborators c;
        c.applicationEnvironment = lookup;
        c.terminationGracePeriod = std::chrono::milliseconds(200);
        ProcessCommand runner(log_, timer_, c);
        return readLoginShellToolEnvironment(runner, lookup);
    }

    testing::Sandbox sandbox_;
    testing::LogCapture log_;
    TimerThread timer_;
};

TEST_F(LoginShellEnvironmentTest, TheLoginShellFillsWhatTheApplicationLacks) {
    sandbox_.writeFile("home/.bash_profile",
                       "echo 'welcome banner'\nexport XDG_CONFIG_HOME=/profile/config\n"
                       "export HOMEBREW_REQUIRE_TAP_TRUST=1\n");
    EXPECT_EQ(read({{"SHELL", "/bin/bash"}}), (Settings{{"XDG_CONFIG_HOME", "/profile/config"},
                                                        {"HOMEBREW_REQUIRE_TAP_TRUST", "1"}}));
    EXPECT_TRUE(log_.contains("command", "Command started; tool=bash; timeoutSeconds=5.000."));

    // A valid setting of the application wins; an invalid one is filled from the shell.
    EXPECT_EQ(read({{"SHELL", "/bin/bash"},
                    {"XDG_CONFIG_HOME", "/application/config"},
                    {"HOMEBREW_REQUIRE_TAP_TRUST", "maybe"}}),
              (Settings{{"XDG_CONFIG_HOME", "/application/config"},
                        {"HOMEBREW_REQUIRE_TAP_TRUST", "1"}}));
}

TEST_F(LoginShellEnvironmentTest, FailuresAndOtherShellsKeepTheApplicationsValues) {
    sandbox_.writeFile("home/.bash_profile", "export XDG_CONFIG_HOME=relative\nexit 1\n");
    EXPECT_EQ(read({{"SHELL", "/bin/bash"}, {"HOMEBREW_REQUIRE_TAP_TRUST", "0"}}),
              (Settings{{"HOMEBREW_REQUIRE_TAP_TRUST", "0"}}));

    log_.clear();
    EXPECT_EQ(read({{"SHELL", "/usr/bin/fish"}, {"XDG_CONFIG_HOME", "/app"}}),
              (Settings{{"XDG_CONFIG_HOME", "/app"}}));
    EXPECT_TRUE(log_.entries().empty()); // No process was started.
}

TEST(HomebrewToolEnvironmentTest, ComputesOnceForConcurrentReaders) {
    std::atomic<int> computations = 0;
    HomebrewToolEnvironment environment;
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            const auto& value = environment.value([&] {
                ++computations;
                return Settings{{"HOMEBREW_REQUIRE_TAP_TRUST", "1"}};
            });
            EXPECT_EQ(value.size(), 1U);
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(computations.load(), 1);
}

// The hook in a real runner: "brew" gets the settings in its environment, other tools nothing.
class HomebrewToolEnvironmentHookTest : public ::testing::Test {
protected:
    std::string environmentOf(const testing::FakeTool& tool) {
        const auto result = runner_.run(ProcessCommandRequest(URL::fileURL(tool.path(), false)));
        return std::string(result.standardOutput.begin(), result.standardOutput.end());
    }

    ProcessCommand::Collaborators collaborators() {
        ProcessCommand::Collaborators c;
        c.applicationEnvironment = application_;
        c.toolEnvironment = homebrewToolEnvironmentHook(application_, [this] {
            ++shellReads_;
            return Settings{{"HOMEBREW_REQUIRE_TAP_TRUST", "1"},
                            {"XDG_CONFIG_HOME", "/shell/config"},
                            {"HOMEBREW_OTHER", "dropped"}};
        });
        return c;
    }

    testing::Sandbox sandbox_;
    testing::LogCapture log_;
    TimerThread timer_;
    EnvironmentLookup application_ = environmentFromMap({{"PATH", "/usr/bin:/bin"},
                                                         {"XDG_CONFIG_HOME", "/application/config"},
                                                         {"HOMEBREW_REQUIRE_TAP_TRUST", "yes"}});
    int shellReads_ = 0;
    ProcessCommand runner_{log_, timer_, collaborators()};
};

TEST_F(HomebrewToolEnvironmentHookTest, BrewGetsTheShellsSettingsOverTheApplicationsValidOnes) {
    // The fakes' shell adds PWD of its own.
    const auto printEnvironment = "/usr/bin/env | /usr/bin/grep -v '^PWD=' | /usr/bin/sort\n";
    testing::FakeTool brew(sandbox_ / "brewbin", "brew");
    brew.script(printEnvironment);
    testing::FakeTool other(sandbox_, "tool");
    other.script(printEnvironment);

    EXPECT_EQ(shellReads_, 0); // Read on the first run of brew only.
    EXPECT_EQ(environmentOf(other), "PATH=/usr/bin:/bin\n");
    EXPECT_EQ(shellReads_, 0);
    const std::string expected = "HOMEBREW_REQUIRE_TAP_TRUST=1\n"
                                 "PATH=/usr/bin:/bin\n"
                                 "XDG_CONFIG_HOME=/shell/config\n";
    EXPECT_EQ(environmentOf(brew), expected);
    EXPECT_EQ(environmentOf(brew), expected);
    EXPECT_EQ(shellReads_, 1);
}

TEST_F(LoginShellEnvironmentTest, TheHookReadsTheLoginShellThroughTheRunnerOnce) {
    sandbox_.writeFile("home/.bash_profile", "export HOMEBREW_REQUIRE_TAP_TRUST=0\n");
    const auto lookup = environmentFromMap({{"SHELL", "/bin/bash"},
                                            {"HOME", (sandbox_ / "home").string()},
                                            {"PATH", "/usr/bin:/bin"}});
    const auto hook = homebrewToolEnvironmentHook(lookup);
    ProcessCommand::Collaborators c;
    c.applicationEnvironment = lookup;
    ProcessCommand runner(log_, timer_, c);
    const auto brew = URL::fileURL("/opt/homebrew/bin/brew", false);
    EXPECT_EQ(hook(brew, runner), (Settings{{"HOMEBREW_REQUIRE_TAP_TRUST", "0"}}));
    EXPECT_EQ(hook(brew, runner), (Settings{{"HOMEBREW_REQUIRE_TAP_TRUST", "0"}}));
    EXPECT_EQ(log_.entries().size(), 2U); // One shell run: its started and completed lines.
    EXPECT_TRUE(hook(URL::fileURL("/opt/homebrew/bin/brewer", false), runner).empty());
}

} // namespace
} // namespace veltrane
