#include "Veltrane/Hosted/OperationIncident.h"

#include <algorithm>
#include <vector>

#include "Veltrane/Hosted/OperationSentinel.h"
#include "Veltrane/Services/BuildInfo.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using OperationType = VeltraneOperationSentinel::OperationType;

std::vector<std::string> promptedIncidentIDs(const UserDefaultsReader& defaults) {
    return defaults.stringArrayForKey(promptedIncidentIDsKey).value_or(std::vector<std::string>{});
}

bool wasPrompted(const std::vector<std::string>& prompted, const std::string& id) {
    return std::find(prompted.begin(), prompted.end(), id) != prompted.end();
}

std::optional<Date> effectiveCutoff(const UserDefaultsReader& defaults,
                                    std::optional<Date> cutoff) {
    return cutoff ? cutoff : currentBuildFirstLaunchedAt(defaults);
}

// "Microsoft AutoUpdate" -> "Microsoft Autoupdate": each space-separated word with its first
// letter upper-cased and the others lower-cased.
std::string titleCased(std::string_view text) {
    std::string result;
    std::size_t wordStart = 0;
    while (wordStart <= text.size()) {
        std::size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string_view::npos) {
            wordEnd = text.size();
        }
        const std::string_view word = text.substr(wordStart, wordEnd - wordStart);
        if (!word.empty()) {
            const std::size_t firstLength = std::max<std::size_t>(
                1, std::min(word.size(), text::validUTF8SequenceLength(word, 0)));
            result += text::uppercased(word.substr(0, firstLength));
            result += text::lowercased(word.substr(firstLength));
        }
        if (wordEnd == text.size()) {
            break;
        }
        result.push_back(' ');
        wordStart = wordEnd + 1;
    }
    return result;
}

VeltraneDetectedIncident incidentFor(const VeltraneOperationSentinel& entry) {
    const std::string type(displayName(entry.operationType));
    const std::string forName = entry.applicationName ? " for " + *entry.applicationName : "";
    const std::string time = formatISO8601(entry.startedAt, true);
    BetaIssueSubmissionDraft draft;
    if (entry.operationType == OperationType::scan) {
        draft = BetaIssueSubmissionDraft{
            .issueType = BetaIssueType::performance,
            .details = "Veltrane detected that the previous scan started at " + time +
                       " and did not finish before the app exited.",
            .expectedBehavior = "The scan should complete and update the inventory.",
            .actualBehavior = "The previous scan did not record a completion event.",
            .didUpdateOutsideVeltrane = false,
        };
    } else {
        draft = BetaIssueSubmissionDraft{
            .issueType = BetaIssueType::updateInstall,
            .details = "Veltrane detected that the previous " + type + forName + " started at " +
                       time + " and did not finish before the app exited.",
            .expectedBehavior = "The " + type + " should complete or report a recoverable failure.",
            .actualBehavior = "The previous " + type + " did not record a completion event.",
            .didUpdateOutsideVeltrane = false,
        };
    }
    return VeltraneDetectedIncident{
        .id = std::string(interruptedIncidentPrefix) + entry.id,
        .title = "Previous " + titleCased(type) + " Did Not Finish",
        .message = "Veltrane detected an incomplete " + type + forName +
                   ". You can submit diagnostics to help investigate the beta issue.",
        .applicationID = entry.applicationID,
        .bundleIdentifier = entry.bundleIdentifier,
        .draft = std::move(draft),
    };
}

} // namespace

std::optional<VeltraneDetectedIncident>
VeltraneDetectedIncident::interruptedOperation(const UserDefaultsReader& defaults,
                                               std::int32_t currentProcessIdentifier,
                                               std::optional<Date> cutoff) {
    const std::optional<Date> since = effectiveCutoff(defaults, cutoff);
    const std::vector<std::string> prompted = promptedIncidentIDs(defaults);
    std::vector<VeltraneOperationSentinel> kept;
    for (auto& entry : VeltraneOperationSentinel::loadActive(defaults)) {
        if (entry.processIdentifier == currentProcessIdentifier) {
            continue;
        }
        if (since && entry.startedAt < *since) {
            continue;
        }
        if (wasPrompted(prompted, std::string(interruptedIncidentPrefix) + entry.id)) {
            continue;
        }
        kept.push_back(std::move(entry));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
    if (kept.empty()) {
        return std::nullopt;
    }
    return incidentFor(kept.front());
}

std::optional<VeltraneDetectedIncident> VeltraneDetectedIncident::failedOperation(
    std::span<const ApplicationOperationRecordSnapshot> records, const UserDefaultsReader& defaults,
    std::optional<Date> cutoff) {
    const std::optional<Date> since = effectiveCutoff(defaults, cutoff);
    std::vector<const ApplicationOperationRecordSnapshot*> kept;
    for (const auto& record : records) {
        if (record.status != "Failed" ||
            (record.operation != "Download" && record.operation != "Install")) {
            continue;
        }
        if (since && record.createdAt < *since) {
            continue;
        }
        kept.push_back(&record);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto* a, const auto* b) { return a->createdAt > b->createdAt; });
    if (kept.empty()) {
        return std::nullopt;
    }
    const ApplicationOperationRecordSnapshot& newest = *kept.front();
    std::string id = std::string(failedOperationIncidentPrefix) + newest.id;
    if (wasPrompted(promptedIncidentIDs(defaults), id)) {
        return std::nullopt;
    }
    return VeltraneDetectedIncident{
        .id = std::move(id),
        .title = newest.operation + " Failed",
        .message = newest.operation + " failed for " + newest.applicationName +
                   ". You can submit diagnostics with the recent failure details prefilled.",
        .applicationID = newest.applicationID,
        .bundleIdentifier = newest.bundleIdentifier,
        .draft = makeFailedOperationIssueDraft(newest),
    };
}

std::optional<VeltraneDetectedIncident>
incidentToOffer(const VeltraneBuildInfo& build,
                std::span<const ApplicationOperationRecordSnapshot> records,
                const UserDefaultsReader& defaults, std::int32_t currentProcessIdentifier) {
    if (build.releaseChannel.kind != ReleaseChannel::Kind::beta) {
        return std::nullopt;
    }
    if (auto interrupted =
            VeltraneDetectedIncident::interruptedOperation(defaults, currentProcessIdentifier)) {
        return interrupted;
    }
    return VeltraneDetectedIncident::failedOperation(records, defaults);
}

void markIncidentPrompted(std::string_view incidentID, UserDefaults& defaults) {
    // The identifiers form a set; the one just added goes last, and the oldest give way when the
    // set outgrows its limit, so an incident just answered is never offered again.
    std::vector<std::string> prompted;
    for (auto& id : promptedIncidentIDs(defaults)) {
        if (id != incidentID && !wasPrompted(prompted, id)) {
            prompted.push_back(std::move(id));
        }
    }
    prompted.emplace_back(incidentID);
    if (prompted.size() > maximumPromptedIncidentIDs) {
        prompted.erase(prompted.begin(),
                       prompted.end() - static_cast<std::ptrdiff_t>(maximumPromptedIncidentIDs));
    }
    PropertyListValue::Array stored(prompted.begin(), prompted.end());
    defaults.set(promptedIncidentIDsKey, std::move(stored));

    if (!incidentID.starts_with(interruptedIncidentPrefix)) {
        return;
    }
    const std::string_view sentinelID = incidentID.substr(interruptedIncidentPrefix.size());
    std::vector<VeltraneOperationSentinel> active = VeltraneOperationSentinel::loadActive(defaults);
    const auto found = std::find_if(active.begin(), active.end(),
                                    [&](const auto& entry) { return entry.id == sentinelID; });
    if (found == active.end()) {
        return;
    }
    const std::int32_t process = found->processIdentifier;
    std::erase_if(active, [&](const auto& entry) { return entry.processIdentifier == process; });
    VeltraneOperationSentinel::saveActive(active, defaults);
}

std::string currentBuildIdentity(const PropertyListValue::Dictionary& info) {
    const auto textOr = [&](std::string_view key, std::string_view fallback) {
        const auto found = info.find(key);
        if (found != info.end() && found->second.asText() != nullptr) {
            return *found->second.asText();
        }
        return std::string(fallback);
    };
    return textOr("CFBundleShortVersionString", "unknown-version") + "|" +
           textOr("CFBundleVersion", "unknown-build") + "|" +
           textOr(VeltraneBuildInfo::releaseChannelKey, "development");
}

std::optional<Date> currentBuildFirstLaunchedAt(const UserDefaultsReader& defaults) {
    if (!defaults.objectForKey(currentBuildFirstLaunchedAtKey)) {
        return std::nullopt;
    }
    const double seconds = defaults.doubleForKey(currentBuildFirstLaunchedAtKey);
    if (!(seconds > 0)) {
        return std::nullopt;
    }
    return fromUnixSeconds(seconds);
}

void recordCurrentBuildFirstLaunch(const MainBundle& bundle, UserDefaults& defaults, Date now) {
    const std::string identity = currentBuildIdentity(bundle.infoDictionary());
    const std::optional<std::string> stored = defaults.stringForKey(currentBuildIdentifierKey);
    if (!stored || *stored != identity) {
        defaults.set(currentBuildIdentifierKey, identity);
        defaults.set(currentBuildFirstLaunchedAtKey, toUnixSeconds(now));
        defaults.synchronize();
        return;
    }
    if (!currentBuildFirstLaunchedAt(defaults)) {
        defaults.set(currentBuildFirstLaunchedAtKey, toUnixSeconds(now));
        defaults.synchronize();
    }
}

} // namespace veltrane
