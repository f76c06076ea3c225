#pragma once

// The default collaborators every builder of the application scanner puts into it, the static
// bundle-identifier tables its inspection and vendor rules consult, and the identifiers of the
// update sources declared with it.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Vendors/ZeroTier/ZeroTierProductState.h"

namespace veltrane {

class ProcessCommand;
class UserDefaultsReader;
class VeltraneDebugLogWriter;

// ---- Static bundle-identifier tables (compared with the lower-cased bundle identifier) ----

// Helper, uninstaller and URL-handler bundles that are never inventory rows of their own: the
// catalog's helper-application table (helperApplicationBundleIdentifiers).
[[nodiscard]] const std::set<std::string, std::less<>>& auxiliaryBundleIdentifiers();
// Every helper of one compatibility layer shares this prefix; consulted beside the set above.
inline constexpr std::string_view crossOverHelperBundleIdentifierPrefix =
    "com.codeweavers.crossoverhelper.";
// Whether the identifier (any letter case) is in the auxiliary set.
[[nodiscard]] bool isAuxiliaryBundleIdentifier(std::string_view bundleIdentifier);

// Bundles that ship inside a host application's folder and are components of that host, not
// applications of their own. A bundle is one of them when its lower-cased identifier is in
// `bundleIdentifiers` and its lower-cased path contains every fragment and ends with the suffix
// (when one is given).
struct HostComponentBundleRule {
    std::set<std::string, std::less<>> bundleIdentifiers;
    std::vector<std::string> pathFragments;
    std::optional<std::string> pathSuffix;

    [[nodiscard]] bool matches(std::string_view bundleIdentifier, std::string_view path) const;
};

// The host-component rules, in the order the tables are consulted: After Effects components,
// Creative Cloud components, the two Creative Cloud services (one rule each, for their own
// suffix), the illustration program's sample scripts and Cinema 4D components.
[[nodiscard]] const std::vector<HostComponentBundleRule>& hostComponentBundleRules();
// Whether any host-component rule matches.
[[nodiscard]] bool isHostComponentBundle(std::string_view bundleIdentifier, std::string_view path);

// ---- Provider identifiers (see `defaultCatalogProviderIdentifier`) ----

inline constexpr std::string_view blackmagicUpdateProviderDisplayName = "Blackmagic Updates";
inline constexpr std::string_view tauriUpdateProviderDisplayName = "Tauri Updater";
inline constexpr std::string_view electronUpdateProviderDisplayName = "Electron Updater";

[[nodiscard]] std::string blackmagicUpdateProviderIdentifier(
    std::string_view displayName = blackmagicUpdateProviderDisplayName);
[[nodiscard]] std::string
tauriUpdateProviderIdentifier(std::string_view displayName = tauriUpdateProviderDisplayName);
[[nodiscard]] std::string
electronUpdateProviderIdentifier(std::string_view displayName = electronUpdateProviderDisplayName);

// The two applications whose Homebrew identity is reviewed; each gets a provider of its own.
enum class ReviewedHomebrewIdentityApplication { libreWolf, androidStudio };
// "Veltrane.ReviewedHomebrewIdentityCatalogProvider:LibreWolf Homebrew Identity" and the like, so
// both providers can be registered side by side.
[[nodiscard]] std::string
reviewedHomebrewIdentityProviderIdentifier(ReviewedHomebrewIdentityApplication application);

// ---- Default collaborators ----

// Reads "includeBetaUpdates" from the defaults at every call. `defaults` must outlive the callable.
[[nodiscard]] std::function<bool()> defaultIncludesBetaUpdates(const UserDefaultsReader& defaults);

// The ZeroTier state read through the process runner at every call (up to two 5 s time-outs).
// `runner` must outlive the callable.
[[nodiscard]] std::function<std::optional<ZeroTierProductState>()>
defaultZeroTierProductStateProvider(ProcessCommand& runner);

// The application's debug log of a scan (the scan context's `log`): notes the time on `clock`,
// records nothing under a test harness, otherwise hands the line to the debug log, which reduces
// it to its essential form (or drops it) while Debug Mode is off and stamps it with the calling
// task's scan id. `log` and `clock` must outlive it.
class ScanDebugLog final : public LogSink {
public:
    ScanDebugLog(VeltraneDebugLogWriter& log, bool isTestEnvironment,
                 const Clock& clock = systemClock());

    void write(const LogEntry& entry) override;

private:
    VeltraneDebugLogWriter& log_;
    bool isTestEnvironment_;
    const Clock& clock_;
};

} // namespace veltrane
