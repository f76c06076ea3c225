#pragma once

// The value every scan of the application works through, and the operations that start a scan
// locally: the local scan, the local inspection under its deadline and the running-application
// snapshot.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Platform/Workspace.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Scanning/LocalApplicationScan.h"
#include "Veltrane/Scanning/ScanContext.h"
#include "Veltrane/Scanning/ScanRoots.h"
#include "Veltrane/Scanning/ScannerDefaults.h"
#include "Veltrane/Scanning/SingleApplicationCheck.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Sources/InventorySource.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Updates/MacOSSoftwareUpdateChecker.h"
#include "Veltrane/Updates/MacOSSystemVersion.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioComponentScanner.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"

namespace veltrane {

class CatalogInventoryPolicyProvider;
class CatalogNestedInventoryScanner;
class HomebrewAPIMetadataRefresher;
class SOFAMacOSSecurityProvider;

// The running applications, read on the main thread: the identifiers of those without a bundle
// URL and the resolved bundle paths of those with one.
struct RunningApplicationsSnapshot {
    std::set<std::string> bundleIdentifiers;
    std::set<std::string> applicationPaths;

    bool operator==(const RunningApplicationsSnapshot&) const = default;
};

// For each running application in order: one with a bundle URL adds that URL's path
// (standardized, symbolic links resolved) to the paths; else one with a bundle identifier adds
// the identifier; else it is skipped.
[[nodiscard]] RunningApplicationsSnapshot
runningApplicationPathsAndBundleIdentifiers(const Workspace& workspace);

// The package manager executables a tap prefetch may use, in the order the architecture prefers
// them: Apple silicon (and an unknown architecture) the "/opt/homebrew" one first, Intel the
// "/usr/local" one first.
[[nodiscard]] std::vector<URL> homebrewExecutableCandidates(VeltraneArchitecture architecture);
// The first candidate that `isExecutableFile` accepts; none when none is.
[[nodiscard]] std::optional<URL>
homebrewPrefetchExecutable(VeltraneArchitecture architecture,
                           const std::function<bool(const URL&)>& isExecutableFile);

struct UpdateSourcePassServices;

// A value: every task that uses it works on its own copy. Copies share the inspection caches
// and the collaborators held by pointer.
struct ApplicationScanner {
    // ---- Roots ----
    // When present (even empty), the roots to scan instead of the default roots.
    std::optional<std::vector<URL>> explicitRoots;
    // The user's additional scan folders as known when the scanner was built.
    std::vector<URL> additionalRoots;
    // When set, asked at scan time; its answer replaces `additionalRoots`.
    std::function<std::vector<URL>()> additionalRootsProvider;
    std::vector<URL> systemApplicationRoots;
    bool includeSystemApplications = false;

    // ---- The scan's clock, main thread, debug log and phase deadlines ----
    ScanContext context;

    // ---- Update-source pass settings (carried for the passes that read them) ----
    bool routesAutomaticMetadataThroughHostedCatalog = false;
    // What the update-source pass adds to the fields here: source-discovery providers and the
    // late-evidence coordinators. Null: no source-discovery providers and no coordinators (no
    // late steps).
    std::shared_ptr<const UpdateSourcePassServices> updateSourcePassServices;
    std::function<bool()> oneDriveProductionFeedEligibility;
    std::optional<std::vector<URL>> googleTicketStoreURLs;
    std::function<std::optional<ZeroTierProductState>()> zeroTierProductStateProvider;
    std::function<std::optional<std::string>(const URL&)> installedCodeFingerprintEvaluator;
    std::function<std::optional<std::string>(const URL&)> reviewedReleaseFingerprintEvaluator;
    VeltraneArchitecture runtimeArchitecture = VeltraneArchitecture::unknown;

    // ---- Bundle inspection ----
    // Signature mode, signing evaluator, file sizes, the vendor providers the inspection reads and
    // the shared caches. Its debug log is the scan's during a scan, unless it has its own.
    ApplicationInspector inspector;

    // ---- Answers ----
    std::function<bool()> includesBetaUpdates;

    // ---- Inventory sources of the update-source pass ----
    // Package ecosystems, Homebrew and publisher services, in registry order: the pass appends
    // their rows in this order and applies their row rules in it. A source that is not registered
    // is left out of the scan and of the single-row re-checks.
    std::vector<std::shared_ptr<const InventorySource>> inventorySources;

    // The registered source of type `Source`; null when none is.
    template <typename Source>
    [[nodiscard]] std::shared_ptr<const Source> inventorySource() const {
        for (const auto& source : inventorySources) {
            if (auto found = std::dynamic_pointer_cast<const Source>(source)) {
                return found;
            }
        }
        return nullptr;
    }

    // The installed Creative Cloud Desktop version from Adobe's own records; empty: none known.
    std::function<std::optional<std::string>()> adobeCreativeCloudDesktopVersionProvider;
    // The hosted catalog's nested-inventory policies; absent while the hosted catalog is off.
    std::shared_ptr<const CatalogInventoryPolicyProvider> catalogInventoryPolicyProvider;
    std::shared_ptr<const CatalogNestedInventoryScanner> catalogInventoryScanner;

    // ---- System software updates ----
    std::shared_ptr<const MacOSSoftwareUpdateChecker> macOSSoftwareUpdateChecker;
    std::shared_ptr<const SOFAMacOSSecurityProvider> sofaMacOSSecurityProvider;
    // The running system's version; empty: an empty version is passed on.
    std::function<MacOSSystemVersion()> macOSSystemVersionProvider;
    // Builds the item of one offer; empty: no offer becomes an item, and merges keep the system
    // rows they have.
    MacOSSoftwareUpdateItemBuilder macOSSoftwareUpdateItemBuilder;

    // ---- Platform ----
    // The shared workspace. Null: no application counts as running.
    std::shared_ptr<const Workspace> workspace;
    // The home folder and volumes the default roots are computed from, looked up afresh per scan.
    std::function<ScanRootEnvironment()> rootEnvironment = currentScanRootEnvironment;

    // ---- Catalogs and single-item checks ----
    // Every collaborator here is optional: one that is absent (its subsystem is not available to
    // this build, or switched off) is left out, and the checks that need it give nothing. The
    // ecosystem scanners and the nested inventory above serve these checks too.
    // The catalog providers and how a lookup run asks them.
    CatalogProviderLookupRunSettings catalogLookup;
    AndroidStudioComponentScannerFactory androidStudioComponentScannerFactory;
    // Recognises the Android Studio application among inspected rows.
    std::function<bool(const AppInventoryItem&)> isAndroidStudioApplication =
        isAndroidStudioApplicationItem;
    // The application's one Homebrew metadata refresher.
    std::shared_ptr<HomebrewAPIMetadataRefresher> homebrewMetadataRefresher;
    // The publisher services a single-application check asks.
    SingleApplicationPublisherChecks singleApplicationPublisherChecks;

    // The local scan. Takes the running-application snapshot on the main thread, runs the local
    // inspection under its deadline and returns the applications sorted by name. With
    // `includesSystemSoftware` the system software step follows (see the implementation for
    // what of it exists). Never throws; stopping `stop` returns the fallback result at once.
    [[nodiscard]] LocalApplicationScanResult
    scanLocalInventory(const ApplicationScanProgressHandler& progress, bool includesSystemSoftware,
                       std::stop_token stop = {}) const;

    // The inspection phase in a task of its own (no inherited task context), raced against the
    // policy's deadline on the scan's clock and against `stop`: whichever comes first decides. A
    // deadline or a stop gives no applications and every fallback root path as incomplete. Never
    // throws.
    [[nodiscard]] LocalApplicationScanResult
    inspectLocalApplications(const std::set<std::string>& runningBundleIdentifiers,
                             const std::set<std::string>& runningApplicationPaths,
                             const CatalogEntriesByKey& entriesByKey,
                             const ApplicationScanProgressHandler& progress,
                             std::stop_token stop = {}) const;

    // The phase itself: plan, enumerate, de-duplicate, inspect at most eight at a time, log and
    // gather. Runs on the calling thread; never throws; when stopped it finishes with what it has.
    [[nodiscard]] LocalApplicationScanResult
    scanLocalApplications(const std::set<std::string>& runningBundleIdentifiers,
                          const std::set<std::string>& runningApplicationPaths,
                          const CatalogEntriesByKey& entriesByKey,
                          const ApplicationScanProgressHandler& progress,
                          std::stop_token stop = {}) const;

    // The roots a scan would be configured with (explicit or default roots, then the additional
    // roots, then the system roots when included) as file-system paths in that order, not
    // standardized, duplicates kept.
    [[nodiscard]] std::vector<std::string> fallbackRootPaths() const;

    // The root settings as the root plan reads them.
    [[nodiscard]] ScanRootPlanConfiguration rootPlanConfiguration() const;

    // Records one line in the scan's debug log.
    void record(VeltraneDebugLogLevel level, std::string_view category,
                std::string_view message) const;
};

} // namespace veltrane
