#include "Veltrane/Services/BuildInfo.h"

#include <array>
#include <utility>

#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

const PropertyListValue* member(const PropertyListValue::Dictionary& info, std::string_view key) {
    const auto found = info.find(key);
    return found == info.end() ? nullptr : &found->second;
}

} // namespace

std::string ReleaseChannel::rawText() const {
    switch (kind) {
    case Kind::unknown:
        return unknownText;
    case Kind::development:
        return "development";
    case Kind::beta:
        return "beta";
    case Kind::releaseCandidate:
        return "rc";
    case Kind::direct:
        return "direct";
    case Kind::appStore:
        return "app_store";
    }
    return unknownText;
}

ReleaseChannel parseReleaseChannel(const std::optional<std::string>& text) {
    if (!text) {
        return ReleaseChannel::development();
    }
    std::string word = text::lowercased(text::trimmed(*text));
    static constexpr std::array<std::pair<std::string_view, ReleaseChannel::Kind>, 12> words = {{
        {"development", ReleaseChannel::Kind::development},
        {"dev", ReleaseChannel::Kind::development},
        {"", ReleaseChannel::Kind::development},
        {"beta", ReleaseChannel::Kind::beta},
        {"rc", ReleaseChannel::Kind::releaseCandidate},
        {"rc1", ReleaseChannel::Kind::releaseCandidate},
        {"release-candidate", ReleaseChannel::Kind::releaseCandidate},
        {"release_candidate", ReleaseChannel::Kind::releaseCandidate},
        {"direct", ReleaseChannel::Kind::direct},
        {"appstore", ReleaseChannel::Kind::appStore},
        {"app_store", ReleaseChannel::Kind::appStore},
        {"app-store", ReleaseChannel::Kind::appStore},
    }};
    for (const auto& [candidate, kind] : words) {
        if (word == candidate) {
            return ReleaseChannel{kind, {}};
        }
    }
    return ReleaseChannel::unknown(std::move(word));
}

std::optional<std::string> infoStringValue(const PropertyListValue* value) {
    if (value == nullptr || value->asText() == nullptr) {
        return std::nullopt;
    }
    std::string trimmedText = text::trimmed(*value->asText());
    if (trimmedText.empty()) {
        return std::nullopt;
    }
    return trimmedText;
}

VeltraneBuildInfo VeltraneBuildInfo::current(const PropertyListValue::Dictionary& info) {
    VeltraneBuildInfo result;
    std::optional<std::string> channelText;
    if (const auto* channel = member(info, releaseChannelKey);
        channel != nullptr && channel->asText() != nullptr) {
        channelText = *channel->asText();
    }
    result.releaseChannel = parseReleaseChannel(channelText);
    result.buildDescription = infoStringValue(member(info, buildDescriptionKey))
                                  .value_or(std::string(defaultBuildDescription));
    result.marketingVersion = infoStringValue(member(info, "CFBundleShortVersionString"));
    result.buildNumber = infoStringValue(member(info, "CFBundleVersion"));
    return result;
}

std::optional<std::string> VeltraneBuildInfo::versionText() const {
    if (marketingVersion && (!buildNumber || *buildNumber == *marketingVersion)) {
        return localizedFormat(localized("Version %@"), {*marketingVersion});
    }
    if (marketingVersion && buildNumber) {
        return localizedFormat(localized("Version %@ (%@)"), {*marketingVersion, *buildNumber});
    }
    if (buildNumber) {
        return localizedFormat(localized("Build %@"), {*buildNumber});
    }
    return std::nullopt;
}

} // namespace veltrane
