#pragma once

// Walking the planned roots for application bundles.

#include <array>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Scanning/ScanRootPlan.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct ApplicationScanRootEnumerationResult {
    ApplicationScanRoot root;
    // Candidate bundles in the order the walk met them.
    std::vector<URL> candidateURLs;
    // One "domain=<error domain> code=<integer code>" per error met, in order.
    std::vector<std::string> errorDescriptions;

    bool operator==(const ApplicationScanRootEnumerationResult&) const = default;
};

// Folders of browser web-app shortcuts (compared after removing ".localized"): never walked.
inline constexpr std::array<std::string_view, 10> webAppShortcutFolderNames = {
    "Brave Browser Apps",
    "Chrome Apps",
    "Chrome Canary Apps",
    "Chromium Apps",
    "Microsoft Edge Apps",
    "Microsoft Edge Beta Apps",
    "Microsoft Edge Canary Apps",
    "Microsoft Edge Dev Apps",
    "Opera Apps",
    "Vivaldi Apps"};

// The error domain of walk errors: they are the system's error numbers.
inline constexpr std::string_view scanRootEnumerationErrorDomain = "NSPOSIXErrorDomain";

// Walks one root depth-first without a depth limit: hidden entries are skipped, symbolic links
// are not followed, every "*.app" entry (case-sensitive) is a candidate and is not descended, and
// web-app shortcut folders are not descended. The root itself is never a candidate. Errors are
// recorded and the walk goes on; a root that cannot be opened yields that one error. Stops between
// entries when `stop` is requested and returns what it has.
[[nodiscard]] ApplicationScanRootEnumerationResult
enumerateScanRoot(const ApplicationScanRoot& root, const std::stop_token& stop = {});

// Walks the roots one after the other in plan order; when stopped, returns the results of the
// roots already walked (the root being walked keeps its partial result).
[[nodiscard]] std::vector<ApplicationScanRootEnumerationResult>
enumerateScanRoots(const std::vector<ApplicationScanRoot>& plan, const std::stop_token& stop = {});

// enumerateScanRoots on a thread of its own (starting with an empty task context); stopping
// `stop` stops that thread's walk. Returns when the walk has ended.
[[nodiscard]] std::vector<ApplicationScanRootEnumerationResult>
enumerateScanRootsInBackground(const std::vector<ApplicationScanRoot>& plan,
                               const std::stop_token& stop = {});

} // namespace veltrane
