#include "Veltrane/Scanning/ScannerDefaults.h"

#include <algorithm>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/CatalogResolution.h"
#include "Veltrane/Model/PreferenceKeys.h"
#include "Veltrane/Services/DebugLogWriter.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

std::string_view reviewedApplicationName(ReviewedHomebrewIdentityApplication application) {
    switch (application) {
    case ReviewedHomebrewIdentityApplication::libreWolf:
        return "LibreWolf";
    case ReviewedHomebrewIdentityApplication::androidStudio:
        return "Android Studio";
    }
    return "LibreWolf";
}

} // namespace

const std::set<std::string, std::less<>>& auxiliaryBundleIdentifiers() {
    return helperApplicationBundleIdentifiers();
}

bool isAuxiliaryBundleIdentifier(std::string_view bundleIdentifier) {
    return auxiliaryBundleIdentifiers().contains(text::lowercased(bundleIdentifier));
}

bool HostComponentBundleRule::matches(std::string_view bundleIdentifier,
                                      std::string_view path) const {
    if (!bundleIdentifiers.contains(text::lowercased(bundleIdentifier))) {
        return false;
    }
    const std::string lowerPath = text::lowercased(path);
    const bool hasFragments =
        std::all_of(pathFragments.begin(), pathFragments.end(), [&](const std::string& fragment) {
            return lowerPath.find(fragment) != std::string::npos;
        });
    return hasFragments && (!pathSuffix || lowerPath.ends_with(*pathSuffix));
}

const std::vector<HostComponentBundleRule>& hostComponentBundleRules() {
    static const std::vector<HostComponentBundleRule> rules = {
        {{"com.adobe.aftereffectsrenderenginebeta", "com.borisfx.mocha4ae_adobe"},
         {"/adobe after effects "},
         std::nullopt},
        {{"com.adobe.accc.uninstaller", "com.adobe.cc.adobe-creative-cloud-diagnostics",
          "com.adobe.ccd.helper", "com.adobe.creative-cloud-desktop-app", "com.adobe.install"},
         {"/adobe creative cloud/"},
         std::nullopt},
        {{"com.adobe.accmac"}, {}, std::string("/adobe sync/coresync/core sync.app")},
        {{"com.adobe.ccxprocess"},
         {},
         std::string("/adobe creative cloud experience/ccxprocess/ccxprocess.app")},
        {{"com.apple.scripteditor.id.contact-sheets", "com.apple.scripteditor.id.make-calendar",
          "com.apple.scripteditor.id.web-gallery"},
         {"/adobe illustrator ", "/scripting.localized/sample scripts.localized/"},
         std::nullopt},
        {{"com.redshift3d.redshiftdownloadtool", "net.maxon.cinema4d.installer.uninstall",
          "net.maxon.cinema4dclient", "net.maxon.cinema4dserver", "net.maxon.commandline",
          "net.maxon.mxai_imagesense", "net.maxon.python"},
         {"/maxon cinema 4d "},
         std::nullopt},
    };
    return rules;
}

bool isHostComponentBundle(std::string_view bundleIdentifier, std::string_view path) {
    const auto& rules = hostComponentBundleRules();
    return std::any_of(rules.begin(), rules.end(), [&](const HostComponentBundleRule& rule) {
        return rule.matches(bundleIdentifier, path);
    });
}

std::string blackmagicUpdateProviderIdentifier(std::string_view displayName) {
    return defaultCatalogProviderIdentifier("BlackmagicUpdateProvider", displayName);
}

std::string tauriUpdateProviderIdentifier(std::string_view displayName) {
    return defaultCatalogProviderIdentifier("TauriUpdateProvider", displayName);
}

std::string electronUpdateProviderIdentifier(std::string_view displayName) {
    return defaultCatalogProviderIdentifier("ElectronUpdateProvider", displayName);
}

std::string
reviewedHomebrewIdentityProviderIdentifier(ReviewedHomebrewIdentityApplication application) {
    return defaultCatalogProviderIdentifier("ReviewedHomebrewIdentityCatalogProvider",
                                            std::string(reviewedApplicationName(application)) +
                                                " Homebrew Identity");
}

std::function<bool()> defaultIncludesBetaUpdates(const UserDefaultsReader& defaults) {
    return [&defaults] { return includeBetaUpdates(defaults); };
}

std::function<std::optional<ZeroTierProductState>()>
defaultZeroTierProductStateProvider(ProcessCommand& runner) {
    return [&runner]() -> std::optional<ZeroTierProductState> {
        return readZeroTierProductState(runner);
    };
}

ScanDebugLog::ScanDebugLog(VeltraneDebugLogWriter& log, bool isTestEnvironment, const Clock& clock)
    : log_(log)
    , isTestEnvironment_(isTestEnvironment)
    , clock_(clock) {}

void ScanDebugLog::write(const LogEntry& entry) {
    const Date now = clock_.now();
    if (isTestEnvironment_) {
        return;
    }
    // The writer applies the Debug Mode reduction and reads the task's scan id.
    log_.record(veltraneDebugLogLevel(entry.level), entry.category, entry.message, now);
}

} // namespace veltrane
