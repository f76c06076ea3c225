#include "Veltrane/Scanning/CreativeCloudDesktopVersion.h"

#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::size_t maximumCreativeCloudDesktopVersionBytes = 128;

} // namespace

bool isValidCreativeCloudDesktopVersion(std::string_view version) {
    if (version.size() > maximumCreativeCloudDesktopVersionBytes) {
        return false;
    }
    // Matched against the whole text, so a trailing line break is "something else" as well.
    static const Regex pattern(R"([0-9]+(\.[0-9]+){2,5})");
    return pattern.matchesEntirely(version);
}

std::optional<std::string> creativeCloudDesktopInstalledVersion(const ApplicationScanner& scanner,
                                                                const AppInventoryItem& item) {
    if (!text::equalsIgnoringCase(item.bundleIdentifier, creativeCloudDesktopBundleIdentifier)) {
        return std::nullopt;
    }
    const std::string& adobeTeamIdentifier = scanner.inspector.publisherRules.adobeTeamIdentifier;
    // An unconfigured team identifier recognises nobody.
    if (adobeTeamIdentifier.empty() || !item.teamIdentifier ||
        !text::equalsIgnoringCase(*item.teamIdentifier, adobeTeamIdentifier)) {
        return std::nullopt;
    }
    if (item.signingStatus != AppInventoryItem::SigningStatus::valid &&
        item.signingStatus != AppInventoryItem::SigningStatus::managed) {
        return std::nullopt;
    }
    if (!scanner.adobeCreativeCloudDesktopVersionProvider) {
        return std::nullopt;
    }
    std::optional<std::string> version = scanner.adobeCreativeCloudDesktopVersionProvider();
    if (!version || !isValidCreativeCloudDesktopVersion(*version)) {
        return std::nullopt;
    }
    return version;
}

} // namespace veltrane
