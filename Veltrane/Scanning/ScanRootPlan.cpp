#include "Veltrane/Scanning/ScanRootPlan.h"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <sys/stat.h>

#include "Veltrane/Support/PathResolution.h"

namespace veltrane {

namespace {

constexpr std::string_view scanRootLogCategory = "scan-root";

bool hasPrefixFolder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Whether a file-system object is at the path as configured (a dangling link counts as none).
bool fileSystemObjectExists(const URL& url) {
    struct stat status {};
    const auto path = url.path();
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

struct Candidate {
    URL url;
    ApplicationScanRootKind kind;
};

} // namespace

std::string classifyScanRootLocation(const URL& folder, const URL& home) {
    const std::string path = resolvedPath(folder);
    const std::string homePath = home.standardized().path();
    if (path == "/Applications") {
        return std::string(scan_root_location::sharedApplications);
    }
    if (path.starts_with("/System/")) {
        return std::string(scan_root_location::system);
    }
    if (path.starts_with("/Volumes/")) {
        return std::string(scan_root_location::externalVolume);
    }
    if (!homePath.empty() && (path == homePath || hasPrefixFolder(path, homePath))) {
        return std::string(scan_root_location::user);
    }
    return std::string(scan_root_location::other);
}

std::vector<ApplicationScanRoot> planScanRoots(const ScanRootPlanConfiguration& configuration,
                                               LogSink& log,
                                               const ScanRootEnvironment& environment) {
    std::vector<Candidate> candidates;
    if (configuration.explicitRoots) {
        for (const auto& url : *configuration.explicitRoots) {
            candidates.push_back({url, ApplicationScanRootKind::explicit_});
        }
    } else {
        for (auto& url : defaultScanRoots(environment.home, std::nullopt, environment)) {
            candidates.push_back({std::move(url), ApplicationScanRootKind::standard});
        }
    }
    const std::vector<URL> additionalRoots = configuration.additionalRootsProvider
                                                 ? configuration.additionalRootsProvider()
                                                 : configuration.additionalRoots;
    for (const auto& url : additionalRoots) {
        candidates.push_back({url, ApplicationScanRootKind::additional});
    }
    if (configuration.includeSystemApplications) {
        for (const auto& url : configuration.systemApplicationRoots) {
            candidates.push_back({url, ApplicationScanRootKind::system});
        }
    }

    std::vector<ApplicationScanRoot> plan;
    std::unordered_set<std::string> takenKeys;
    std::size_t standardMissing = 0;
    std::size_t standardDuplicates = 0;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const auto& candidate = candidates[index];
        const bool isStandard = candidate.kind == ApplicationScanRootKind::standard;
        std::string identifier = fmt::format("root-{}", index + 1);
        std::string location = classifyScanRootLocation(candidate.url, environment.home);
        std::string key = resolvedPath(candidate.url);
        // Duplicates are tested first, so a repeated folder is never also reported as missing.
        if (takenKeys.contains(key)) {
            if (isStandard) {
                ++standardDuplicates;
            } else {
                log.write(LogEntry{
                    std::string(scanRootLogCategory), LogLevel::warning,
                    fmt::format("Root skipped; rootID={}; kind={}; location={}; reason=duplicate.",
                                identifier, toRawValue(candidate.kind), location)});
            }
            continue;
        }
        if (!fileSystemObjectExists(candidate.url)) {
            if (isStandard) {
                ++standardMissing;
                continue;
            }
            // Kept, so that its enumeration tells whether this folder's inventory is complete.
            log.write(LogEntry{std::string(scanRootLogCategory), LogLevel::warning,
                               fmt::format("Root may be missing or inaccessible; rootID={}; "
                                           "kind={}; location={}; checking enumeration "
                                           "completeness.",
                                           identifier, toRawValue(candidate.kind), location)});
        }
        takenKeys.insert(std::move(key));
        plan.push_back(ApplicationScanRoot{std::move(identifier), candidate.kind,
                                           std::move(location), candidate.url});
    }
    log.write(
        LogEntry{std::string(scanRootLogCategory), LogLevel::info,
                 fmt::format("Root plan prepared; configured={}; included={}; standardMissing={}; "
                             "standardDuplicates={}; additionalConfigured={}; "
                             "includesSystemApplications={}.",
                             candidates.size(), plan.size(), standardMissing, standardDuplicates,
                             additionalRoots.size(), configuration.includeSystemApplications)});
    return plan;
}

} // namespace veltrane
