#pragma once

// Merging the late evidence of a scan into the inventory that is already shown: late catalog
// entries for unresolved applications, macOS evidence for the system rows and the Command Line
// Tools check. Evidence is applied only to rows that are still what they were when the evidence
// was gathered.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/CatalogEvidenceApplication.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Updates/MacOSSoftwareUpdate.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

// Rows whose bundle identifier starts with this and whose lower-cased name starts with
// `commandLineToolsComponentNamePrefix` are the Software Update listing's own Command Line Tools
// rows; a conclusive Command Line Tools check replaces them.
inline constexpr std::string_view softwareUpdateComponentBundleIdentifierPrefix =
    "com.apple.softwareupdate.component.";
inline constexpr std::string_view commandLineToolsComponentNamePrefix = "command line tools";

// What the merge uses of the scanner. Copies share nothing but what the callables capture.
struct LateUpdateEvidenceMergeContext {
    // Provider identifier -> failure text, of the providers that failed for one row.
    using ProviderFailures = CatalogProviderFailureMessages;
    // The scanner's catalog evidence application for one row: the row, every entry of the scan
    // by key and the failures that concern the row.
    using CatalogEvidenceApplier = std::function<AppInventoryItem(
        const AppInventoryItem& item, const CatalogEntriesByKey& entriesByKey,
        const ProviderFailures& providerFailures)>;
    using CommandLineToolsCheckApplier = std::function<AppInventoryItem(
        const MacOSSoftwareUpdateCheckResult& result, const AppInventoryItem& item,
        bool includesBetaUpdates, Date now)>;

    // The scanner's category switches, asked once per merge. Empty: every category is on.
    std::function<UpdateScanCategories()> updateScanCategories;
    // The scanner's beta answer, asked once for every row the Command Line Tools result is
    // applied to. Empty: no beta updates.
    std::function<bool()> includesBetaUpdates;
    // Required for late catalog evidence to reach any row (the scanner's: `applyCatalogEvidence`
    // with its CatalogEvidenceApplicationContext); while empty, the rows that would receive it
    // keep their current values.
    CatalogEvidenceApplier applyCatalogEvidence;
    // Applies a Command Line Tools check to one row (every other row comes back unchanged).
    CommandLineToolsCheckApplier applyCommandLineToolsUpdateCheck;
    // The current time handed to the Command Line Tools rule, read for each row.
    std::reference_wrapper<const Clock> clock = systemClock();
    // What the row rules of `isUnresolvedApplication` read.
    InventoryRuleEnvironment ruleEnvironment;

    // The real collaborators where they exist: the system's Command Line Tools rule and the
    // system clock; the catalog evidence application is the caller's to give.
    LateUpdateEvidenceMergeContext();
};

// Whether no update source has produced usable evidence for the row yet. The first rule that
// decides wins:
//  1. held with `catalog_evidence::updateSourceUnavailableMessage`: no;
//  2. a Homebrew native-discovery policy that accepts the row: yes;
//  3. an Adobe Remote Update Manager row with a check error: no when it is Adobe-signed and no
//     Acrobat family; otherwise rules 4 and 5 are skipped;
//  4. a direct Tauri row that is current, unknown or self-managed and does not lack a verified
//     direct download: yes;
//  5. a direct Tauri or Electron row offering an update without a download URL that does not lack
//     a verified direct download: yes;
//  6. a latest version or build: no; 7. an appcast: no; 8. TestFlight, Homebrew or system: no;
//  9. yes exactly for the statuses unknown, App Store managed and self-managed.
[[nodiscard]] bool isUnresolvedApplication(const AppInventoryItem& item,
                                           const InventoryRuleEnvironment& environment);

// The inventory after one late evidence step, sorted by name (case-insensitive, locale-aware;
// equal names keep their relative order):
//  - ordinary rows get the late catalog evidence when the step carried no Command Line Tools
//    result, the row's id occurs exactly once among the baseline rows, the row still has that
//    baseline row's installation and update state, and it is unresolved;
//  - the system rows are replaced by the macOS evidence (rows of switched-off categories left
//    out), followed by the category holdovers of the system rows as they were;
//  - with the `components` category on, a Command Line Tools result is applied to every row whose
//    current row is unchanged since the baseline (installation, update state and check date; the
//    last baseline row with an id counts), and a conclusive result (`updates`, `noUpdate`) with a
//    baseline removes the Software Update listing's Command Line Tools rows.
// Never fails.
[[nodiscard]] std::vector<AppInventoryItem>
applyLateUpdateEvidence(const LateUpdateEvidenceReconciliation& reconciliation,
                        const std::vector<AppInventoryItem>& items,
                        const LateUpdateEvidenceMergeContext& context);

} // namespace veltrane
