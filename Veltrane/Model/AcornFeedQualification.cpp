#include "Veltrane/Model/AcornFeedQualification.h"

#include <stdexcept>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Services/Digests.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/VendorRulesEToL.h"

namespace veltrane {

namespace {

URL configuredURL(std::string_view text) {
    auto url = URL::fromString(text);
    if (!url) {
        throw std::logic_error("configured Acorn feed URL does not parse");
    }
    return *url;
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

const URL& acornVersionedFeedURL() {
    static const URL url = configuredURL(acornVersionedFeedURLText);
    return url;
}

const URL& acornLatestFeedURL() {
    static const URL url = configuredURL(acornLatestFeedURLText);
    return url;
}

bool isPinnedAcornSparkleKey(const std::optional<std::string>& key) {
    if (!key) {
        return false;
    }
    return sha256HexDigest(sha256(withoutWhitespace(*key))) == acornPinnedSparkleKeyDigest;
}

bool AppInventoryItem::qualifiesForAcornLatestFeed() const {
    if (signingStatus != SigningStatus::valid) {
        return false;
    }
    if (isAppStoreDistributed() || source == Source::system) {
        return false;
    }
    if (!appcastURL || *appcastURL != acornVersionedFeedURL()) {
        return false;
    }
    if (appStoreReceiptExists(URL::fileURL(path, true))) {
        return false;
    }
    if (text::lowercased(bundleIdentifier) != text::lowercased(acornBundleIdentifier)) {
        return false;
    }
    if (teamIdentifier != acornTeamIdentifier) {
        return false;
    }
    return isPinnedAcornSparkleKey(sparklePublicEDKey);
}

} // namespace veltrane
