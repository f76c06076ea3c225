#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/DebugLogMessageFilter.h"

namespace veltrane {
namespace {

TEST(DebugLogMessageFilterTest, KeepsOnlyEssentialLinesInReducedForm) {
    struct Case {
        std::string category;
        std::string message;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"lifecycle", "Debug session started; build=X; channel=beta; os=15; architecture=x86_64",
         "Application session started."},
        {"lifecycle", "Application terminating normally.", "Application terminating normally."},
        {"lifecycle", "Application terminating normally", std::nullopt},
        {"lifecycle", "Window opened.", std::nullopt},
        {"scan", "Tracked scan started.", "Tracked scan started."},
        {"scan", "Full scan started; root=/Users/alice.",
         "Full scan started; routine diagnostics."},
        {"scan",
         "Full scan completed; applications=120; updatesAvailable=3; durationSeconds=45.20.",
         "Full scan completed; applications=120.0; updatesAvailable=3.0; durationSeconds=45.2;"},
        {"scan", "Tracked scan failed; error=/Users/alice; durationSeconds=-3",
         "Tracked scan failed;"},
        {"scan", "Full scan cancelled; applications=20000000; updatesAvailable=abc",
         "Full scan cancelled;"},
        {"scan", "Full scan completed.", std::nullopt},
        {"scan-phase", "Scan progress; phase=loadingCatalog; completedUnits=4",
         "Scan progress; phase=loadingCatalog."},
        {"scan-phase", "Scan progress; phase=somethingElse; completedUnits=4", std::nullopt},
        {"scan-provider", "Provider failed; provider=Homebrew Formula; error=/Users/alice/x",
         "Update source check failed; source=Homebrew Formula;"},
        {"scan-provider", "Provider timed out; provider=Private Feed; durationSeconds=30",
         "Update source check timed out; source=other; durationSeconds=30.0;"},
        {"scan-provider", "Provider started; provider=npm;",
         "Update source check started; source=npm;"},
        {"scan-provider", "Provider cancelled; provider=npm;", std::nullopt},
        {"scan-provider", "Collected late provider failure; provider=npm; transportError=true; x",
         "Update source check failed; source=npm; transportError=true."},
        {"scan-provider", "Collected provider failure; provider=Cargo; transportError=false;",
         "Update source check failed; source=Cargo; transportError=false."},
        {"scan-persistence", "Inventory persistence completed; applications=12; path=/tmp/x",
         "Inventory persistence completed; applications=12.0;"},
        {"scan-persistence", "Inventory persistence paused;", std::nullopt},
        {"scan-enrichment", "Update-source enrichment timed out; durationSeconds=0.5",
         "Update-source enrichment timed out; durationSeconds=0.5;"},
        {"network", "Full scan started;", std::nullopt},
        {"command", "Command started; tool=brew.", std::nullopt},
        {"inventory", "Recorded update decision snapshot; reason=x; count=1.", std::nullopt},
        {"Scan", "Tracked scan started.", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(essentialDebugLogMessage(testCase.category, testCase.message), testCase.expected)
            << testCase.category << ": " << testCase.message;
    }
}

TEST(DebugLogMessageFilterTest, ProgressLinesOfOnePhaseReduceToTheSameText) {
    EXPECT_EQ(essentialDebugLogMessage("scan-phase", "Scan progress; phase=preparing; done=1"),
              essentialDebugLogMessage("scan-phase", "Scan progress; phase=preparing; done=2"));
}

} // namespace
} // namespace veltrane
