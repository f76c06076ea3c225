#include "Veltrane/Model/AcornFeedQualification.h"

#include <string>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Support/Digests.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

std::optional<URL> feedURL(const AcornFeedConfiguration& configuration, std::string_view path) {
    if (configuration.host.empty()) {
        return std::nullopt;
    }
    return URL::fromString("https://" + configuration.host + std::string(path));
}

// The key text without any white-space or line-break character, wherever it stands.
std::string withoutWhitespace(std::string_view key) {
    std::string result;
    result.reserve(key.size());
    std::size_t offset = 0;
    while (offset < key.size()) {
        std::size_t length = text::validUTF8SequenceLength(key, offset);
        if (length == 0) {
            // Not a character: keep the byte, so a malformed key never equals a well-formed one.
            result.push_back(key[offset]);
            ++offset;
            continue;
        }
        const std::string_view character = key.substr(offset, length);
        if (text::trimmed(character).empty()) {
            offset += length;
            continue;
        }
        result.append(character);
        offset += length;
    }
    return result;
}

} // namespace

const std::optional<AcornFeedConfiguration>& configuredAcornFeed() {
    static const std::optional<AcornFeedConfiguration> configured;
    return configured;
}

std::optional<URL> acornVersionedFeedURL(const AcornFeedConfiguration& configuration) {
    return feedURL(configuration, acornVersionedFeedPath);
}

std::optional<URL> acornLatestFeedURL(const AcornFeedConfiguration& configuration) {
    return feedURL(configuration, acornLatestFeedPath);
}

bool isPinnedAcornSparkleKey(const std::optional<std::string>& key, std::string_view pinnedDigest) {
    if (!key || pinnedDigest.empty()) {
        return false;
    }
    return sha256HexDigest(sha256(withoutWhitespace(*key))) == pinnedDigest;
}

bool qualifiesForAcornLatestFeed(const AppInventoryItem& item,
                                 const AcornFeedConfiguration& configuration) {
    using SigningStatus = AppInventoryItem::SigningStatus;
    using Source = AppInventoryItem::Source;
    if (item.signingStatus != SigningStatus::valid) {
        return false;
    }
    if (item.isAppStoreDistributed() || item.source == Source::system) {
        return false;
    }
    const auto versionedFeed = acornVersionedFeedURL(configuration);
    if (!versionedFeed || !item.appcastURL || *item.appcastURL != *versionedFeed) {
        return false;
    }
    if (appStoreReceiptExists(URL::fileURL(item.path, true))) {
        return false;
    }
    if (text::lowercased(item.bundleIdentifier) != text::lowercased(acornBundleIdentifier)) {
        return false;
    }
    if (configuration.teamIdentifier.empty() ||
        item.teamIdentifier != configuration.teamIdentifier) {
        return false;
    }
    return isPinnedAcornSparkleKey(item.sparklePublicEDKey, configuration.pinnedSparkleKeyDigest);
}

bool AppInventoryItem::qualifiesForAcornLatestFeed() const {
    const auto& configuration = configuredAcornFeed();
    return configuration && veltrane::qualifiesForAcornLatestFeed(*this, *configuration);
}

} // namespace veltrane
