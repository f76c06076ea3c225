#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// What one Android Studio component scan is asked.
struct AndroidStudioComponentScanRequest {
    // The Android Studio application items.
    std::vector<AppInventoryItem> applications;
    std::map<std::string, std::vector<CatalogEntry>> catalogEntriesByBundleIdentifier;
    bool includePrereleases = false;
    // With a target, only the component whose row identity matches it is produced.
    std::optional<std::string> targetRowID;
    bool includePlugins = true;
    bool includeSDKPackages = true;

    bool operator==(const AndroidStudioComponentScanRequest&) const = default;
};

// Finds the SDK packages and IDE plug-ins installed for Android Studio applications.
class AndroidStudioComponentScanner {
public:
    virtual ~AndroidStudioComponentScanner() = default;

    // The component rows; an empty list at once when both include flags are off. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const AndroidStudioComponentScanRequest& request, std::stop_token stop) const = 0;
};

// How a component scanner is set up; its data loader is the builder's default.
struct AndroidStudioComponentScannerSettings {
    // The current user's home folder.
    URL home;
    // "aarch64" or "x64".
    std::string architecture;

    bool operator==(const AndroidStudioComponentScannerSettings&) const = default;
};

// Builds a component scanner for the settings.
using AndroidStudioComponentScannerFactory =
    std::function<std::shared_ptr<const AndroidStudioComponentScanner>(
        const AndroidStudioComponentScannerSettings&)>;

// The component repositories' name of an architecture: "aarch64" for arm64, "x64" for every
// other value (an unknown one included).
[[nodiscard]] std::string androidStudioComponentArchitecture(VeltraneArchitecture architecture);

} // namespace veltrane
