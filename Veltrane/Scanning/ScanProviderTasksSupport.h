#pragma once

// What the provider tasks of a scan share: the clock they time with, the failure record of an
// error and the scanner's beta answer.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Sources/InventorySource.h"
#include "Veltrane/Support/Clock.h"

namespace veltrane::scan_provider_tasks {

[[nodiscard]] const Clock& clockOf(const ApplicationScanner& scanner);

// The scanner's current beta answer; false when it has no callback.
[[nodiscard]] bool includesBetaUpdates(const ApplicationScanner& scanner);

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
