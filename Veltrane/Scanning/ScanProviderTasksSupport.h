#pragma once

// What the provider tasks of a scan share: the clock they time with, the progress report on the
// main thread, the failure record of an error and the scanner's beta answer.

#include <exception>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/ScanProgress.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Support/Clock.h"

namespace veltrane::scan_provider_tasks {

[[nodiscard]] const Clock& clockOf(const ApplicationScanner& scanner);

// Seconds of wall-clock time from `start` to now on `clock`, with three decimals.
[[nodiscard]] std::string durationSince(const Clock& clock, Date start);

// The scanner's current beta answer; false when it has no callback.
[[nodiscard]] bool includesBetaUpdates(const ApplicationScanner& scanner);

// Sends one report with phase `loadingCatalog` and no counts to `progress` (when given) on the
// scanner's main thread and waits for it.
void reportLoadingCatalogProgress(const ApplicationScanner& scanner,
                                  const ApplicationScanProgressHandler& progress,
                                  std::string_view title, std::string_view detail,
                                  std::string_view systemImage, const std::stop_token& stop);

// The user-facing text of a caught error.
[[nodiscard]] std::string localizedDescription(const std::exception_ptr& error);

// A failure named `providerName` with the error's text and its two classifications.
[[nodiscard]] ScanProviderFailure failureFromError(std::string_view providerName,
                                                   const std::exception_ptr& error);

// Hands `failures` to `reportFailures` when it was given, and returns once it has returned.
void reportFailures(const ScanProviderFailureHandler& reportFailures,
                    std::vector<ScanProviderFailure> failures);

// Whether the error is the cancellation of the scan (which is not a provider failure).
[[nodiscard]] bool isCancellation(const std::exception_ptr& error);

} // namespace veltrane::scan_provider_tasks
