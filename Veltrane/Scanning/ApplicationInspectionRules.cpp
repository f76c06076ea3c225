#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/ScannerDefaults.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
using text::equalsIgnoringCase;
using text::lowercased;
using text::trimmed;

namespace {

// Property lists read while judging an install source are small; anything larger is not one.
constexpr std::size_t maximumMetadataPlistBytes = 4 * 1024 * 1024;
// A public key file is a few hundred bytes.
constexpr std::size_t maximumPublicKeyFileBytes = 64 * 1024;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

struct HelperBundleSet {
    std::vector<std::string_view> identifiers;
    bool (*pathRule)(std::string_view lowercasedPath);
};

const std::vector<HelperBundleSet>& helperBundleSets() {
    // The trailing blanks belong to the texts: a vendor folder whose name goes on with a year or
    // a version after the blank.
    static const std::vector<HelperBundleSet> sets = {
        {{"com.adobe.aftereffectsrenderenginebeta", "com.borisfx.mocha4ae_adobe"},
         [](std::string_view path) { return contains(path, "/adobe after effects "); }},
        {{"com.adobe.accc.uninstaller", "com.adobe.cc.adobe-creative-cloud-diagnostics",
          "com.adobe.ccd.helper", "com.adobe.creative-cloud-desktop-app", "com.adobe.install"},
         [](std::string_view path) { return contains(path, "/adobe creative cloud/"); }},
        {{"com.adobe.accmac"},
         [](std::string_view path) {
             return path.ends_with("/adobe sync/coresync/core sync.app");
         }},
        {{"com.adobe.ccxprocess"},
         [](std::string_view path) {
             return path.ends_with("/adobe creative cloud experience/ccxprocess/ccxprocess.app");
         }},
        {{"com.apple.scripteditor.id.contact-sheets", "com.apple.scripteditor.id.make-calendar",
          "com.apple.scripteditor.id.web-gallery"},
         [](std::string_view path) {
             return contains(path, "/adobe illustrator ") &&
                    contains(path, "/scripting.localized/sample scripts.localized/");
         }},
        {{"com.redshift3d.redshiftdownloadtool", "net.maxon.cinema4d.installer.uninstall",
          "net.maxon.cinema4dclient", "net.maxon.cinema4dserver", "net.maxon.commandline",
          "net.maxon.mxai_imagesense", "net.maxon.python"},
         [](std::string_view path) { return contains(path, "/maxon cinema 4d "); }},
    };
    return sets;
}

} // namespace

const std::set<std::string, std::less<>>& excludedComponentBundleIdentifiers() {
    return auxiliaryBundleIdentifiers();
}

std::optional<std::string> firstNonEmptyInfoString(const std::vector<std::string_view>& keys,
                                                   const PropertyListValue::Dictionary& first,
                                                   const PropertyListValue::Dictionary& second) {
    for (const auto key : keys) {
        for (const auto* dictionary : {&first, &second}) {
            const auto text = infoText(*dictionary, key);
            if (text && !text->empty()) {
                return std::string(*text);
            }
        }
    }
    return std::nullopt;
}

bool isVendorHelperBundle(std::string_view bundleIdentifier, const URL& url) {
    const std::string identifier = lowercased(bundleIdentifier);
    const std::string path = lowercased(url.standardized().path());
    for (const auto& set : helperBundleSets()) {
        if (std::find(set.identifiers.begin(), set.identifiers.end(), identifier) !=
            set.identifiers.end()) {
            return set.pathRule(path);
        }
    }
    return false;
}

bool isApplicationRunning(std::string_view bundleIdentifier, std::string_view bundlePath,
                          const std::set<std::string>& runningBundleIdentifiers,
                          const std::set<std::string>& runningApplicationPaths) {
    if (runningApplicationPaths.empty()) {
        return runningBundleIdentifiers.contains(std::string(bundleIdentifier));
    }
    return isApplicationRunningAtResolvedPath(
        bundleIdentifier,
        resolvedStandardizedPath(std::filesystem::path(std::string(bundlePath))).native(),
        runningBundleIdentifiers, runningApplicationPaths);
}

bool isApplicationRunningAtResolvedPath(std::string_view bundleIdentifier,
                                        const std::string& resolvedBundlePath,
                                        const std::set<std::string>& runningBundleIdentifiers,
                                        const std::set<std::string>& runningApplicationPaths) {
    if (runningApplicationPaths.contains(resolvedBundlePath)) {
        return true;
    }
    return runningBundleIdentifiers.contains(std::string(bundleIdentifier));
}

std::optional<URL> readAppcastURL(const PropertyListValue::Dictionary& localizedInfo,
                                  const PropertyListValue::Dictionary& info) {
    const auto text = firstNonEmptyInfoString({"SUFeedURL"}, localizedInfo, info);
    if (!text) {
        return std::nullopt;
    }
    const auto url = URL::fromString(*text);
    if (!url) {
        return std::nullopt;
    }
    return secureFeedURL(*url);
}

std::optional<std::string>
readSparklePublicDSAKey(const URL& bundleURL, const PropertyListValue::Dictionary& localizedInfo,
                        const PropertyListValue::Dictionary& info) {
    if (auto key =
            trimmedNonBlank(firstNonEmptyInfoString({"SUPublicDSAKey"}, localizedInfo, info))) {
        return key;
    }
    const auto name =
        trimmedNonBlank(firstNonEmptyInfoString({"SUPublicDSAKeyFile"}, localizedInfo, info));
    // Only a bare file name: a name with folders (or "." and "..") could reach outside the
    // bundle's resources.
    if (!name || !isPlainFileName(*name)) {
        return std::nullopt;
    }
    const URL keyFile = bundleURL.appendingPathComponent("Contents", true)
                            .appendingPathComponent("Resources", true)
                            .appendingPathComponent(*name, false);
    if (!isResolvedLocationInsideBundle(keyFile, bundleURL)) {
        return std::nullopt;
    }
    try {
        const Data data = readFileBounded(keyFile.fileSystemPath(), maximumPublicKeyFileBytes);
        const bool isASCII =
            std::all_of(data.begin(), data.end(), [](std::uint8_t byte) { return byte < 0x80; });
        if (!isASCII) {
            return std::nullopt;
        }
        return trimmedNonBlank(stringFromData(data));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isUnderSystemApplicationRoots(const URL& bundleURL,
                                   const std::vector<URL>& systemApplicationRoots) {
    return isResolvedPathUnderSystemApplicationRoots(
        resolvedStandardizedPath(bundleURL.fileSystemPath()).native(), systemApplicationRoots);
}

bool isResolvedPathUnderSystemApplicationRoots(const std::string& path,
                                               const std::vector<URL>& systemApplicationRoots) {
    for (const auto& root : systemApplicationRoots) {
        const std::string rootPath = resolvedStandardizedPath(root.fileSystemPath()).native();
        if (path == rootPath) {
            return true;
        }
        const std::string prefix = rootPath.ends_with('/') ? rootPath : rootPath + "/";
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool readITunesMetadataMatch(const URL& metadataURL, std::string_view bundleIdentifier) {
    try {
        const auto value =
            readPropertyListFile(metadataURL.fileSystemPath(), maximumMetadataPlistBytes);
        const auto* dictionary = value.asDictionary();
        if (!dictionary) {
            return false;
        }
        const auto identifier = infoText(*dictionary, "softwareVersionBundleId");
        if (!identifier || !equalsIgnoringCase(*identifier, bundleIdentifier)) {
            return false;
        }
        const auto found = dictionary->find("itemId");
        if (found == dictionary->end()) {
            return false;
        }
        std::string itemID;
        if (const auto integer = found->second.asInteger()) {
            itemID = std::to_string(*integer);
        } else if (const auto* text = found->second.asText()) {
            itemID = *text;
        } else {
            return false;
        }
        static const Regex pattern("^\\d{5,20}$");
        return pattern.matches(itemID);
    } catch (const std::exception&) {
        return false;
    }
}

bool isAppStoreInstall(const URL& bundleURL, std::string_view bundleIdentifier) {
    std::error_code error;
    const auto receipt = bundleURL.fileSystemPath() / "Contents" / "_MASReceipt" / "receipt";
    if (std::filesystem::exists(receipt, error)) {
        return true;
    }
    for (const auto* relative :
         {"Wrapper/iTunesMetadata.plist", "Contents/Wrapper/iTunesMetadata.plist"}) {
        const auto path = bundleURL.fileSystemPath() / relative;
        // Most bundles have neither file; a missing one is no match without a failed read.
        if (!std::filesystem::exists(path, error)) {
            continue;
        }
        if (readITunesMetadataMatch(URL::fileURL(path, false), bundleIdentifier)) {
            return true;
        }
    }
    return false;
}

bool offeredUpdateRequiresAssistedInstall(const CatalogEntry& entry,
                                          AppInventoryItem::SigningStatus signingStatus,
                                          const std::optional<std::string>& teamIdentifier) {
    return offeredUpdateRequiresAssistedInstall(entry, signingStatus, teamIdentifier,
                                                ReviewedPackageConfiguration{});
}

std::string inspectionProgressDetail(std::int64_t processed, std::int64_t total) {
    return "Inspected " + std::to_string(processed) + " of " + std::to_string(total) +
           " application bundles.";
}

void logSlowInspection(LogSink& log, const ApplicationInspectionTiming& timing, MonotonicTime now,
                       std::string_view logIdentity, std::string_view outcome) {
    const double elapsed = std::chrono::duration<double>(now - timing.start).count();
    if (elapsed < slowInspectionThresholdSeconds) {
        return;
    }
    const double measured = timing.infoDictionarySeconds + timing.signingSeconds +
                            timing.architecturesSeconds + timing.fileSizeSeconds;
    const double other = std::max(0.0, elapsed - measured);
    std::string message = "Slow application inspection; bundleIdentifier=";
    message += logIdentity;
    message += "; outcome=";
    message += outcome;
    message += "; durationSeconds=" + formatFixed(elapsed, 3);
    message += "; infoDictionarySeconds=" + formatFixed(timing.infoDictionarySeconds, 3);
    message += "; signingSeconds=" + formatFixed(timing.signingSeconds, 3);
    message += "; architecturesSeconds=" + formatFixed(timing.architecturesSeconds, 3);
    message += "; fileSizeSeconds=" + formatFixed(timing.fileSizeSeconds, 3);
    message += "; otherSeconds=" + formatFixed(other, 3);
    message += "; infoDictionaryCache=" + std::string(logText(timing.infoDictionaryCache));
    message += "; signingCache=" + std::string(logText(timing.signingCache));
    message += "; architecturesCache=" + std::string(logText(timing.architecturesCache));
    message += "; fileSizeCache=" + std::string(logText(timing.fileSizeCache));
    message += ".";
    log.write(LogEntry{"scan-inspection", LogLevel::info, std::move(message)});
}

} // namespace veltrane
