#include "Veltrane/Services/BetaDiagnosticLogEntry.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const BetaDiagnosticLogEntry& entry) {
    writer.field("scanID", entry.scanID);
    writer.field("recordedAt", entry.recordedAt);
    writer.field("reason", entry.reason);
    writer.field("applicationName", entry.applicationName);
    writer.field("bundleIdentifier", entry.bundleIdentifier);
    writer.field("installedVersion", entry.installedVersion);
    writer.field("installedBuild", entry.installedBuild);
    writer.field("source", entry.source);
    writer.field("updateChannel", entry.updateChannel);
    writer.field("updateStatus", entry.updateStatus);
    writer.field("latestVersion", entry.latestVersion);
    writer.field("latestBuild", entry.latestBuild);
    writer.field("actionEligibility", entry.actionEligibility);
    writer.field("detectionReason", entry.detectionReason);
    writer.field("teamIdentifier", entry.teamIdentifier);
    writer.field("signingStatus", entry.signingStatus);
    writer.field("updateCheckError", entry.updateCheckError);
    writer.field("appStoreVerificationIssue", entry.appStoreVerificationIssue);
}

BetaDiagnosticLogEntry decodeJSON(const JSONReader& reader,
                                  std::type_identity<BetaDiagnosticLogEntry>) {
    return {
        .scanID = reader.optionalField<std::string>("scanID"),
        .recordedAt = reader.field<std::string>("recordedAt"),
        .reason = reader.field<std::string>("reason"),
        .applicationName = reader.field<std::string>("applicationName"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .installedVersion = reader.field<std::string>("installedVersion"),
        .installedBuild = reader.optionalField<std::string>("installedBuild"),
        .source = reader.field<std::string>("source"),
        .updateChannel = reader.field<std::string>("updateChannel"),
        .updateStatus = reader.field<std::string>("updateStatus"),
        .latestVersion = reader.optionalField<std::string>("latestVersion"),
        .latestBuild = reader.optionalField<std::string>("latestBuild"),
        .actionEligibility = reader.field<std::string>("actionEligibility"),
        .detectionReason = reader.optionalField<std::string>("detectionReason"),
        .teamIdentifier = reader.optionalField<std::string>("teamIdentifier"),
        .signingStatus = reader.optionalField<std::string>("signingStatus"),
        .updateCheckError = reader.optionalField<std::string>("updateCheckError"),
        .appStoreVerificationIssue = reader.optionalField<std::string>("appStoreVerificationIssue"),
    };
}

std::vector<BetaDiagnosticLogEntry> loadBetaDiagnosticLogEntries(const UserDefaultsReader& defaults,
                                                                 long long limit) {
    if (limit <= 0) {
        return {};
    }
    const auto stored = defaults.dataForKey(preference_keys::betaDiagnosticLogEntries);
    if (!stored) {
        return {};
    }
    std::vector<BetaDiagnosticLogEntry> entries;
    try {
        entries = decodeFromData<std::vector<BetaDiagnosticLogEntry>>(*stored);
    } catch (const std::exception&) {
        return {};
    }
    if (entries.size() > static_cast<unsigned long long>(limit)) {
        entries.resize(static_cast<std::size_t>(limit));
    }
    return entries;
}

} // namespace veltrane
