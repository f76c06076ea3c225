#pragma once

// The local application inspection phase: the values it reports and the steps of the phase that
// work without the scanner (candidate inspection at most eight at a time, the debug-log lines).
// The deadlines of the scan phases are part of the scan context.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ScanProgress.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/ScanContext.h"
#include "Veltrane/Scanning/ScanRootEnumeration.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// ---- Results ----

// The accepted applications of a local inspection and the roots whose inventory it could not
// verify. The caller keeps its previous rows under every incomplete root.
struct LocalApplicationScanResult {
    std::vector<AppInventoryItem> applications;
    // File-system paths, in root order.
    std::vector<std::string> incompleteRootPaths;

    bool operator==(const LocalApplicationScanResult&) const = default;
};

// Hands one progress value to the handler and returns once it was handled; empty: no handler.
using SendScanProgress = std::function<void(const ApplicationScanProgress&)>;

// ---- Texts of the phase ----

inline constexpr std::string_view scanRootLogCategory = "scan-root";
inline constexpr std::string_view scanInventoryLogCategory = "scan-inventory";

// "Root enumeration completed; rootID=...; kind=...; location=...; candidates=N; errors=N" with
// "; firstError=..." when there are errors, and ".".
[[nodiscard]] std::string
rootEnumerationLogMessage(const ApplicationScanRootEnumerationResult& result);

// "excluded_component=1,invalid_bundle=2" sorted by raw text; "none" when empty.
[[nodiscard]] std::string
rejectionReasonsSummary(const std::map<ApplicationInspectionRejectionReason, std::int64_t>& counts);

// The figures of the phase's closing summary line.
struct LocalInspectionSummary {
    std::size_t roots = 0;
    std::size_t candidates = 0;
    std::size_t accepted = 0;
    std::int64_t rejected = 0;
    std::int64_t duplicatePaths = 0;
    std::size_t duplicateCandidates = 0;
    std::string rejectionReasons;
};

// "Application inspection completed; roots=...; ...; rejectionReasons=...."
[[nodiscard]] std::string inspectionSummaryLogMessage(const LocalInspectionSummary& summary);

inline constexpr std::string_view localInspectionTimedOutMessage =
    "Local inspection timed out; retaining previous inventory under unverified roots.";

} // namespace veltrane
