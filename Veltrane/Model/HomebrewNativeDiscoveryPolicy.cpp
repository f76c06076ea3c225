#include "Veltrane/Model/HomebrewNativeDiscoveryPolicy.h"

#include <algorithm>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

namespace {

constexpr std::int64_t supportedPolicyVersion = 1;
constexpr std::size_t teamIdentifierLength = 10;
constexpr std::size_t maximumFeedURLCount = 8;
constexpr int standardHTTPSPort = 443;

void replaceAll(std::string& text, std::string_view placeholder, std::string_view replacement) {
    std::size_t position = 0;
    while ((position = text.find(placeholder, position)) != std::string::npos) {
        text.replace(position, placeholder.size(), replacement);
        position += replacement.size();
    }
}

bool isReviewedTeamIdentifier(std::string_view text) {
    return text.size() == teamIdentifierLength &&
           std::all_of(text.begin(), text.end(), [](char character) {
               return (character >= 'A' && character <= 'Z') ||
                      (character >= '0' && character <= '9');
           });
}

} // namespace

bool HomebrewNativeDiscoveryPolicy::evaluate(const AppInventoryItem& item,
                                             std::optional<Kind> requestedKind) const {
    if (version != supportedPolicyVersion) {
        return false;
    }
    if (requestedKind && *requestedKind != kind) {
        return false;
    }
    if (item.source != AppInventoryItem::Source::homebrew || item.isAppStoreDistributed() ||
        item.updateStatus == AppInventoryItem::UpdateStatus::sourceConflict ||
        item.signingStatus != AppInventoryItem::SigningStatus::valid) {
        return false;
    }
    if (!item.teamIdentifier || *item.teamIdentifier != teamIdentifier ||
        item.bundleIdentifier != bundleIdentifier) {
        return false;
    }
    if (!item.homebrewCaskToken || *item.homebrewCaskToken != caskToken) {
        return false;
    }
    if (!isReviewedTeamIdentifier(teamIdentifier) || caskToken.empty()) {
        return false;
    }
    if (feedURLs.empty() || feedURLs.size() > maximumFeedURLCount) {
        return false;
    }
    if (!parseISO8601(reviewedAt, /*withFractionalSeconds=*/false)) {
        return false;
    }
    return std::all_of(feedURLs.begin(), feedURLs.end(), [&item](const std::string& feedURL) {
        return isValidFeedURLTemplate(feedURL, item);
    });
}

bool HomebrewNativeDiscoveryPolicy::isValidFeedURLTemplate(std::string_view feedURLTemplate,
                                                           const AppInventoryItem& item) {
    std::string expanded(feedURLTemplate);
    replaceAll(expanded, "{{current_version}}", item.version);
    replaceAll(expanded, "{{target}}", "darwin");
    replaceAll(expanded, "{{arch}}", "aarch64");
    if (expanded.find("{{") != std::string::npos || expanded.find("}}") != std::string::npos) {
        return false;
    }
    const std::optional<URL> url = resolveHTTPSLinkURL(expanded, std::nullopt);
    if (!url || url->user() || url->password() || url->fragment()) {
        return false;
    }
    const std::optional<int> port = url->port();
    return !port || *port == standardHTTPSPort;
}

void encodeJSON(JSONWriter& writer, const HomebrewNativeDiscoveryPolicy& policy) {
    writer.field("version", policy.version);
    writer.field("kind", policy.kind);
    writer.field("bundleIdentifier", policy.bundleIdentifier);
    writer.field("teamIdentifier", policy.teamIdentifier);
    writer.field("caskToken", policy.caskToken);
    writer.field("feedURLs", policy.feedURLs);
    writer.field("reviewedAt", policy.reviewedAt);
}

HomebrewNativeDiscoveryPolicy decodeJSON(const JSONReader& reader,
                                         std::type_identity<HomebrewNativeDiscoveryPolicy>) {
    return {
        .version = reader.field<std::int64_t>("version"),
        .kind = reader.field<HomebrewNativeDiscoveryPolicy::Kind>("kind"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .teamIdentifier = reader.field<std::string>("teamIdentifier"),
        .caskToken = reader.field<std::string>("caskToken"),
        .feedURLs = reader.field<std::vector<std::string>>("feedURLs"),
        .reviewedAt = reader.field<std::string>("reviewedAt"),
    };
}

} // namespace veltrane
