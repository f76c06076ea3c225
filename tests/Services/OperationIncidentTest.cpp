#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Hosted/OperationIncident.h"
#include "Veltrane/Hosted/OperationSentinel.h"
#include "Veltrane/Services/BuildInfo.h"

#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using Type = VeltraneOperationSentinel::OperationType;
using namespace std::chrono_literals;

constexpr std::int32_t thisProcess = 500;

class OperationIncidentTest : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    veltrane::testing::LogCapture log;
    Date firstLaunch = fromUnixSeconds(1767225600.0); // 2026-01-01T00:00:00Z

    VeltraneOperationSentinel begin(Type type, std::int32_t process, Date startedAt,
                                    std::optional<std::string> name = std::nullopt) {
        auto sentinel =
            VeltraneOperationSentinel::begin(type, nullptr, *defaults, startedAt, process, log);
        if (name) {
            // Stand in for an item without building one: rewrite the stored entry.
            auto active = VeltraneOperationSentinel::loadActive(*defaults);
            active.back().applicationID = "/Applications/" + *name + ".app";
            active.back().bundleIdentifier = "com.example." + *name;
            active.back().applicationName = name;
            VeltraneOperationSentinel::saveActive(active, *defaults);
            sentinel = active.back();
        }
        return sentinel;
    }

    static ApplicationOperationRecordSnapshot record(std::string id, std::string operation,
                                                     std::string status, Date createdAt) {
        return ApplicationOperationRecordSnapshot{
            .id = std::move(id),
            .applicationID = "/Applications/Example.app",
            .bundleIdentifier = "com.example.app",
            .applicationName = "Example",
            .operation = std::move(operation),
            .status = std::move(status),
            .detail = std::nullopt,
            .artifactPath = std::nullopt,
            .createdAt = createdAt,
        };
    }
};

TEST_F(OperationIncidentTest, InterruptedOperationOfAnEarlierProcess) {
    defaults->set(currentBuildFirstLaunchedAtKey, toUnixSeconds(firstLaunch));
    begin(Type::install, thisProcess, firstLaunch + 1h); // our own: never an incident
    begin(Type::download, 400, firstLaunch - 1s);        // before the build's first launch
    EXPECT_EQ(VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess), std::nullopt);

    const auto atCutoff = begin(Type::microsoftAutoUpdate, 401, firstLaunch + 5678ms, "Word");
    const auto incident = VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess);
    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->id, "interrupted-" + atCutoff.id);
    EXPECT_EQ(incident->title, "Previous Microsoft Autoupdate Did Not Finish");
    EXPECT_EQ(incident->message, "Veltrane detected an incomplete Microsoft AutoUpdate for Word. "
                                 "You can submit diagnostics to help investigate the beta issue.");
    EXPECT_EQ(incident->applicationID, "/Applications/Word.app");
    EXPECT_EQ(incident->bundleIdentifier, "com.example.Word");
    EXPECT_EQ(incident->draft,
              (BetaIssueSubmissionDraft{
                  .issueType = BetaIssueType::updateInstall,
                  .details = "Veltrane detected that the previous Microsoft AutoUpdate for Word "
                             "started at 2026-01-01T00:00:05.678Z and did not finish before the "
                             "app exited.",
                  .expectedBehavior =
                      "The Microsoft AutoUpdate should complete or report a recoverable failure.",
                  .actualBehavior =
                      "The previous Microsoft AutoUpdate did not record a completion event.",
                  .didUpdateOutsideVeltrane = false,
              }));

    // A given cutoff replaces the first launch; an entry exactly at it counts.
    const auto early =
        VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess, firstLaunch - 1s);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->id, incident->id); // newer of the two earlier-process entries
}

TEST_F(OperationIncidentTest, ScanIncidentWithoutApplication) {
    begin(Type::scan, 300, firstLaunch);
    const auto incident = VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess);
    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->title, "Previous Scan Did Not Finish");
    EXPECT_EQ(incident->message, "Veltrane detected an incomplete scan. You can submit "
                                 "diagnostics to help investigate the beta issue.");
    EXPECT_EQ(incident->applicationID, std::nullopt);
    EXPECT_EQ(incident->draft.issueType, BetaIssueType::performance);
    EXPECT_EQ(incident->draft.details, "Veltrane detected that the previous scan started at "
                                       "2026-01-01T00:00:00.000Z and did not finish before the "
                                       "app exited.");
    EXPECT_EQ(incident->draft.expectedBehavior,
              "The scan should complete and update the inventory.");
    EXPECT_EQ(incident->draft.actualBehavior,
              "The previous scan did not record a completion event.");
}

TEST_F(OperationIncidentTest, AnsweringRemovesTheProcessEntriesAndOffersTheNextOne) {
    const auto older = begin(Type::download, 200, firstLaunch);
    const auto newer = begin(Type::install, 300, firstLaunch + 1min);
    const auto sameProcess = begin(Type::scan, 300, firstLaunch + 2s);
    const auto first = VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, "interrupted-" + newer.id);

    markIncidentPrompted(first->id, *defaults);
    EXPECT_EQ(VeltraneOperationSentinel::loadActive(*defaults),
              (std::vector<VeltraneOperationSentinel>{older}));
    const auto second = VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, "interrupted-" + older.id);
    (void)sameProcess;

    // Marking an identifier whose sentinel is gone leaves the list alone.
    markIncidentPrompted("interrupted-missing", *defaults);
    EXPECT_EQ(VeltraneOperationSentinel::loadActive(*defaults).size(), 1u);
    // A prompted entry that is still stored is not offered again.
    defaults->set(promptedIncidentIDsKey, PropertyListValue::Array{second->id});
    EXPECT_EQ(VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess), std::nullopt);
}

TEST_F(OperationIncidentTest, FailedOperationTakesOnlyTheNewestFailedDownloadOrInstall) {
    const std::vector<ApplicationOperationRecordSnapshot> records = {
        record("old-install", "Install", "Failed", firstLaunch + 1min),
        record("scan", "Scan", "Failed", firstLaunch + 9min),
        record("lower", "Download", "failed", firstLaunch + 8min),
        record("ok", "Download", "Succeeded", firstLaunch + 7min),
        record("new-download", "Download", "Failed", firstLaunch + 5min),
        record("before", "Install", "Failed", firstLaunch - 1s),
    };
    defaults->set(currentBuildFirstLaunchedAtKey, toUnixSeconds(firstLaunch));
    const auto incident = VeltraneDetectedIncident::failedOperation(records, *defaults);
    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->id, "failed-operation-new-download");
    EXPECT_EQ(incident->title, "Download Failed");
    EXPECT_EQ(incident->message, "Download failed for Example. You can submit diagnostics with "
                                 "the recent failure details prefilled.");
    EXPECT_EQ(incident->draft.issueType, BetaIssueType::updateInstall);
    EXPECT_EQ(incident->draft.details,
              "Operation: Download\nStatus: Failed\nApp: Example\nBundle ID: com.example.app\n"
              "Detail: not provided\nArtifact: not provided");
    EXPECT_EQ(incident->draft.expectedBehavior,
              "Example should update successfully or provide a clear recovery path.");
    EXPECT_EQ(incident->draft.actualBehavior, "Download failed for Example.");

    // Once offered, the older unoffered install is not considered.
    markIncidentPrompted(incident->id, *defaults);
    EXPECT_EQ(VeltraneDetectedIncident::failedOperation(records, *defaults), std::nullopt);
}

TEST_F(OperationIncidentTest, FirstLaunchOfZeroMeansNoCutoff) {
    defaults->set(currentBuildFirstLaunchedAtKey, 0.0);
    EXPECT_EQ(currentBuildFirstLaunchedAt(*defaults), std::nullopt);
    begin(Type::install, 1, fromUnixSeconds(1.0));
    const std::vector<ApplicationOperationRecordSnapshot> records = {
        record("ancient", "Install", "Failed", fromUnixSeconds(2.0))};
    EXPECT_TRUE(VeltraneDetectedIncident::interruptedOperation(*defaults, thisProcess));
    EXPECT_TRUE(VeltraneDetectedIncident::failedOperation(records, *defaults));
}

TEST_F(OperationIncidentTest, PromptedListKeepsTheNewest120) {
    for (int i = 0; i < 121; ++i) {
        markIncidentPrompted("failed-operation-" + std::to_string(i), *defaults);
    }
    markIncidentPrompted("failed-operation-120", *defaults); // a repeat adds nothing
    const auto stored = defaults->stringArrayForKey(promptedIncidentIDsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 120u);
    EXPECT_EQ(stored->front(), "failed-operation-1");
    EXPECT_EQ(stored->back(), "failed-operation-120");
}

TEST_F(OperationIncidentTest, IncidentsAreOfferedOnlyInBetaBuilds) {
    begin(Type::scan, 300, firstLaunch);
    const std::vector<ApplicationOperationRecordSnapshot> records = {
        record("x", "Install", "Failed", firstLaunch)};
    VeltraneBuildInfo build;
    build.releaseChannel = ReleaseChannel::direct();
    EXPECT_EQ(incidentToOffer(build, records, *defaults, thisProcess), std::nullopt);
    build.releaseChannel = ReleaseChannel::beta();
    auto offered = incidentToOffer(build, records, *defaults, thisProcess);
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->id.starts_with("interrupted-"));
    markIncidentPrompted(offered->id, *defaults);
    offered = incidentToOffer(build, records, *defaults, thisProcess);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->id, "failed-operation-x");
}

TEST_F(OperationIncidentTest, BuildIdentityAndFirstLaunchRecording) {
    EXPECT_EQ(currentBuildIdentity({}), "unknown-version|unknown-build|development");
    EXPECT_EQ(currentBuildIdentity({{"CFBundleShortVersionString", " 2.0 "},
                                    {"CFBundleVersion", 7},
                                    {"VeltraneReleaseChannel", "Beta"}}),
              " 2.0 |unknown-build|Beta");

    FakeMainBundle bundle(PropertyListValue::Dictionary{{"CFBundleShortVersionString", "2.0"},
                                                        {"CFBundleVersion", "7"}});
    recordCurrentBuildFirstLaunch(bundle, *defaults, firstLaunch);
    EXPECT_EQ(defaults->stringForKey(currentBuildIdentifierKey), "2.0|7|development");
    EXPECT_EQ(currentBuildFirstLaunchedAt(*defaults), firstLaunch);
    EXPECT_TRUE(defaults->objectForKey(currentBuildFirstLaunchedAtKey)->isReal());

    // The same build later keeps its first launch; a missing time is filled in.
    recordCurrentBuildFirstLaunch(bundle, *defaults, firstLaunch + 1h);
    EXPECT_EQ(currentBuildFirstLaunchedAt(*defaults), firstLaunch);
    defaults->set(currentBuildFirstLaunchedAtKey, -5.0);
    recordCurrentBuildFirstLaunch(bundle, *defaults, firstLaunch + 2h);
    EXPECT_EQ(currentBuildFirstLaunchedAt(*defaults), firstLaunch + 2h);

    // A new build number starts over.
    FakeMainBundle next(PropertyListValue::Dictionary{{"CFBundleShortVersionString", "2.0"},
                                                      {"CFBundleVersion", "8"}});
    recordCurrentBuildFirstLaunch(next, *defaults, firstLaunch + 3h);
    EXPECT_EQ(defaults->stringForKey(currentBuildIdentifierKey), "2.0|8|development");
    EXPECT_EQ(currentBuildFirstLaunchedAt(*defaults), firstLaunch + 3h);
}

} // namespace
} // namespace veltrane
