#include <gtest/gtest.h>

#include "Veltrane/Services/BetaDiagnosticLogEntry.h"

namespace veltrane {
namespace {

BetaDiagnosticLogEntry entry(std::string name) {
    BetaDiagnosticLogEntry result;
    result.scanID = "scan-1";
    result.recordedAt = "2026-01-02T03:04:05.678Z";
    result.reason = "scanCompleted";
    result.applicationName = std::move(name);
    result.bundleIdentifier = "com.example.app";
    result.installedVersion = "1.0";
    result.source = "Direct";
    result.updateChannel = "Sparkle";
    result.updateStatus = "Update Available";
    result.latestVersion = "2.0";
    result.actionEligibility = "eligible";
    result.detectionReason = "update_available";
    result.signingStatus = "Valid";
    return result;
}

TEST(BetaDiagnosticLogEntryTest, LoadsTheFirstEntriesUpToTheLimit) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_TRUE(loadBetaDiagnosticLogEntries(*defaults, 600).empty());

    const std::vector<BetaDiagnosticLogEntry> stored = {entry("A"), entry("B"), entry("C")};
    defaults->set(preference_keys::betaDiagnosticLogEntries,
                  PropertyListValue(encodeToData(stored)));
    EXPECT_EQ(loadBetaDiagnosticLogEntries(*defaults, 600), stored);
    EXPECT_EQ(loadBetaDiagnosticLogEntries(*defaults, 2),
              (std::vector<BetaDiagnosticLogEntry>{entry("A"), entry("B")}));
    EXPECT_TRUE(loadBetaDiagnosticLogEntries(*defaults, 0).empty());
    EXPECT_TRUE(loadBetaDiagnosticLogEntries(*defaults, -5).empty());
}

TEST(BetaDiagnosticLogEntryTest, OneBadEntryEmptiesTheWholeLog) {
    auto defaults = UserDefaults::inMemory();
    JSON list = encodeToJSON(std::vector<BetaDiagnosticLogEntry>{entry("A"), entry("B")});
    list[1].erase("applicationName");
    defaults->set(preference_keys::betaDiagnosticLogEntries,
                  PropertyListValue(dataFromString(serializeJSON(list))));
    EXPECT_TRUE(loadBetaDiagnosticLogEntries(*defaults, 600).empty());

    defaults->set(preference_keys::betaDiagnosticLogEntries, PropertyListValue(std::string("[]")));
    EXPECT_TRUE(loadBetaDiagnosticLogEntries(*defaults, 600).empty());
}

TEST(BetaDiagnosticLogEntryTest, AbsentOptionalMembersAreLeftOut) {
    BetaDiagnosticLogEntry minimal = entry("A");
    minimal.scanID.reset();
    minimal.latestVersion.reset();
    minimal.detectionReason.reset();
    minimal.signingStatus.reset();
    EXPECT_EQ(encodeToString(minimal),
              R"({"recordedAt":"2026-01-02T03:04:05.678Z","reason":"scanCompleted",)"
              R"("applicationName":"A","bundleIdentifier":"com.example.app",)"
              R"("installedVersion":"1.0","source":"Direct","updateChannel":"Sparkle",)"
              R"("updateStatus":"Update Available","actionEligibility":"eligible"})");
    EXPECT_EQ(decodeFromString<BetaDiagnosticLogEntry>(encodeToString(entry("B"))), entry("B"));
}

} // namespace
} // namespace veltrane
