#pragma once

// Re-reading one package or Homebrew row from its own ecosystem (after an update, or when the
// user refreshes the row), and the Homebrew tap prefetch a full scan starts before its local scan.

#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct ApplicationScanner;
class ScanMetadataSession;

// The two identity prefixes of a package ecosystem; a row belongs to it only with both.
struct PackageIdentityPrefixes {
    std::string_view path;
    std::string_view bundleIdentifier;
};

inline constexpr PackageIdentityPrefixes pythonPackagePrefixes{"python-package:",
                                                               "org.python.package."};
inline constexpr PackageIdentityPrefixes goToolPrefixes{"go-tool:", "org.golang.tool."};
inline constexpr PackageIdentityPrefixes cargoCratePrefixes{"cargo-package:",
                                                            "org.rustlang.crate."};
inline constexpr PackageIdentityPrefixes composerPackagePrefixes{"composer-global:/",
                                                                 "org.getcomposer.package."};
inline constexpr PackageIdentityPrefixes npmPackagePrefixes{"npm-global:/", "org.npmjs.package."};

inline constexpr std::string_view homebrewFormulaPathPrefix = "homebrew-formula:";
inline constexpr std::string_view homebrewCaskPathPrefix = "homebrew-cask:";

// Exact, case-sensitive prefix tests of `path` and `bundleIdentifier`.
[[nodiscard]] bool carriesPackagePrefixes(const AppInventoryItem& item,
                                          const PackageIdentityPrefixes& prefixes);

// Package re-checks: nothing (or an empty list) for a row of another kind or an ecosystem whose
// scanner is not available; otherwise what the ecosystem's scanner reports for the row. Never
// throw.

// Every package of the row's Python environment (its root folder resolved to its real path).
[[nodiscard]] std::vector<AppInventoryItem>
recheckPythonEnvironment(const ApplicationScanner& scanner, const AppInventoryItem& item,
                         std::stop_token stop = {});
[[nodiscard]] std::optional<AppInventoryItem>
recheckPythonPackage(const ApplicationScanner& scanner, const AppInventoryItem& item,
                     std::stop_token stop = {});
[[nodiscard]] std::optional<AppInventoryItem> recheckGoTool(const ApplicationScanner& scanner,
                                                            const AppInventoryItem& item,
                                                            std::stop_token stop = {});
[[nodiscard]] std::optional<AppInventoryItem> recheckCargoCrate(const ApplicationScanner& scanner,
                                                                const AppInventoryItem& item,
                                                                std::stop_token stop = {});
[[nodiscard]] std::optional<AppInventoryItem>
recheckComposerPackage(const ApplicationScanner& scanner, const AppInventoryItem& item,
                       std::stop_token stop = {});
[[nodiscard]] std::optional<AppInventoryItem> recheckNPMPackage(const ApplicationScanner& scanner,
                                                                const AppInventoryItem& item,
                                                                std::stop_token stop = {});

// The name of the measurement the Homebrew checks add to the current update run.
inline constexpr std::string_view inventoryObservationMeasurement = "inventoryObservation";

// The formula row as Homebrew reports it now, matched by id or by formula name; nothing when the
// formula is no longer installed. Throws CatalogProviderError::missingHomebrewExecutable for a row
// of another kind or when no formula scanner is available, CatalogProviderError::commandFailed
// with the failure's description when the scan reports a partial failure, and the scanner's own
// error when it throws. In every case the duration is first added to the current update run's
// timing, if any.
[[nodiscard]] std::optional<AppInventoryItem>
checkHomebrewFormulaItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                         std::stop_token stop = {});
// The same for a cask without application (no partial failure there).
[[nodiscard]] std::optional<AppInventoryItem>
checkHomebrewNonAppCaskItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                            std::stop_token stop = {});

// The two checks with fresh metadata: for their duration the tapped-repository refresh is skipped
// and a new ScanMetadataSession of their own is the current one; both are restored afterwards.
[[nodiscard]] std::optional<AppInventoryItem>
checkHomebrewFormulaItemWithFreshMetadata(const ApplicationScanner& scanner,
                                          const AppInventoryItem& item, std::stop_token stop = {});
[[nodiscard]] std::optional<AppInventoryItem> checkHomebrewNonAppCaskItemWithFreshMetadata(
    const ApplicationScanner& scanner, const AppInventoryItem& item, std::stop_token stop = {});

inline constexpr std::string_view homebrewScanLogCategory = "scan-homebrew";
inline constexpr std::string_view homebrewTapPrefetchCompletedMessage =
    "Homebrew tap prefetch completed.";
inline constexpr std::string_view homebrewTapPrefetchFailedMessage =
    "Homebrew tap prefetch failed; fresh Homebrew evidence remains required.";

// Refreshes the taps of `brewExecutable` with `session` as the current metadata session, so the
// scan's later Homebrew requests share the work, and logs the outcome in "scan-homebrew". Never
// throws. Does nothing when no metadata refresher is available.
void prefetchHomebrewTaps(const ApplicationScanner& scanner,
                          std::shared_ptr<ScanMetadataSession> session, const URL& brewExecutable,
                          std::stop_token stop = {});

} // namespace veltrane
