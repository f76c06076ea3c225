#pragma once

// The two ways of the scanner into the Android Studio component scan: one component row
// refreshed, and all components of a full scan's applications.

#include <optional>
#include <stop_token>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Updates/UpdateScanCategories.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioComponentScanner.h"

namespace veltrane {

struct ApplicationScanner;

// The component scanner's settings for this scanner: the home folder of the moment and the
// repositories' name of the runtime architecture.
[[nodiscard]] AndroidStudioComponentScannerSettings
androidStudioComponentScannerSettings(const ApplicationScanner& scanner);

// The component row as its parent Android Studio application shows it now: the parent is
// re-inspected, the catalogs asked about it, the scan restricted to the row run with plug-ins and
// SDK packages and pre-releases as the parent's release preference decides. Nothing when the row
// is no component row, the parent is gone or is not Android Studio, no component scanner is
// available, or the scan has no row with the same id. Never throws.
[[nodiscard]] std::optional<AppInventoryItem>
refreshAndroidStudioComponent(const ApplicationScanner& scanner, const AppInventoryItem& row,
                              std::stop_token stop = {});

// The component rows of a full scan's applications, as the component scan returns them: plug-ins
// when `categories.plugins`, SDK packages when `categories.components`, pre-releases by the global
// beta answer alone. Empty when no component scanner is available. Never throws.
[[nodiscard]] std::vector<AppInventoryItem>
scanAndroidStudioComponents(const ApplicationScanner& scanner,
                            const std::vector<AppInventoryItem>& applications,
                            const CatalogEntriesByKey& catalogEntriesByBundleIdentifier,
                            const UpdateScanCategories& categories, std::stop_token stop = {});

} // namespace veltrane
