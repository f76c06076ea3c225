#pragma once

// The root plan of a local scan: which folders to walk, in which order, each labelled by kind and
// location.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Scanning/ScanRoots.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Declaration order matters. `explicit` is a C++ keyword, hence the underscore.
enum class ApplicationScanRootKind { explicit_, standard, additional, system };

inline constexpr auto applicationScanRootKindRawValues =
    makeRawValueTable<ApplicationScanRootKind>({{ApplicationScanRootKind::explicit_, "explicit"},
                                                {ApplicationScanRootKind::standard, "standard"},
                                                {ApplicationScanRootKind::additional, "additional"},
                                                {ApplicationScanRootKind::system, "system"}});
inline std::string_view toRawValue(ApplicationScanRootKind kind) {
    return applicationScanRootKindRawValues.toRaw(kind);
}
inline std::optional<ApplicationScanRootKind>
fromRawValue(std::string_view raw, std::type_identity<ApplicationScanRootKind>) {
    return applicationScanRootKindRawValues.fromRaw(raw);
}

// Location labels of a root.
namespace scan_root_location {
inline constexpr std::string_view sharedApplications = "shared-applications";
inline constexpr std::string_view system = "system";
inline constexpr std::string_view externalVolume = "external-volume";
inline constexpr std::string_view user = "user";
inline constexpr std::string_view other = "other";
} // namespace scan_root_location

struct ApplicationScanRoot {
    // "root-" and the root's 1-based position among the configured candidates.
    std::string identifier;
    ApplicationScanRootKind kind = ApplicationScanRootKind::standard;
    // One of the scan_root_location labels.
    std::string location;
    // The folder exactly as configured (neither standardized nor resolved).
    URL url = URL::fileURL("/", true);

    bool operator==(const ApplicationScanRoot&) const = default;
};

// The scanner's root settings that the plan reads.
struct ScanRootPlanConfiguration {
    // When present (even empty) it replaces the default roots.
    std::optional<std::vector<URL>> explicitRoots;
    // Used when `additionalRootsProvider` is empty.
    std::vector<URL> additionalRoots;
    // When set, called once per plan; its answer replaces `additionalRoots`.
    std::function<std::vector<URL>()> additionalRootsProvider;
    std::vector<URL> systemApplicationRoots;
    bool includeSystemApplications = false;
};

// The location label of a folder: its standardized, resolved path compared with "/Applications",
// "/System/", "/Volumes/" and the home folder (standardized, not resolved).
[[nodiscard]] std::string classifyScanRootLocation(const URL& folder, const URL& home);

// The plan: explicit roots (or the default roots of the environment's home folder), then the
// additional roots, then the system roots when included. A root whose resolved path repeats an
// earlier one is dropped (logged unless it is a default root); a missing default root is dropped
// silently, any other missing root stays with a warning. Writes its entries under "scan-root".
[[nodiscard]] std::vector<ApplicationScanRoot>
planScanRoots(const ScanRootPlanConfiguration& configuration, LogSink& log,
              const ScanRootEnvironment& environment = currentScanRootEnvironment());

} // namespace veltrane
