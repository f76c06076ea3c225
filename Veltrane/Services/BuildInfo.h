#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/PropertyList.h"

namespace veltrane {

// The channel a build was made for. `unknown` carries the unrecognised word.
struct ReleaseChannel {
    enum class Kind { unknown, development, beta, releaseCandidate, direct, appStore };

    Kind kind = Kind::development;
    // Only for `unknown`: the trimmed, lower-cased word.
    std::string unknownText;

    [[nodiscard]] static ReleaseChannel unknown(std::string text) {
        return {Kind::unknown, std::move(text)};
    }
    [[nodiscard]] static ReleaseChannel development() { return {Kind::development, {}}; }
    [[nodiscard]] static ReleaseChannel beta() { return {Kind::beta, {}}; }
    [[nodiscard]] static ReleaseChannel releaseCandidate() { return {Kind::releaseCandidate, {}}; }
    [[nodiscard]] static ReleaseChannel direct() { return {Kind::direct, {}}; }
    [[nodiscard]] static ReleaseChannel appStore() { return {Kind::appStore, {}}; }

    // "development", "beta", "rc", "direct", "app_store", or the carried word for `unknown`.
    [[nodiscard]] std::string rawText() const;

    bool operator==(const ReleaseChannel&) const = default;
};

// The channel a word names, after trimming and lower-casing: "development", "dev" or the empty
// text; "beta"; "rc", "rc1", "release-candidate", "release_candidate"; "direct"; "appstore",
// "app_store", "app-store"; anything else is `unknown` carrying the word. No text: development.
[[nodiscard]] ReleaseChannel parseReleaseChannel(const std::optional<std::string>& text);

// A usable Info.plist text: the value trimmed of white space and line ends when it is text,
// absent when it is no text or empty after trimming.
[[nodiscard]] std::optional<std::string> infoStringValue(const PropertyListValue* value);

// What the running build says of itself in its Info.plist. It holds no architecture: that belongs
// to the machine, not the build.
struct VeltraneBuildInfo {
    static constexpr std::string_view releaseChannelKey = "VeltraneReleaseChannel";
    static constexpr std::string_view buildDescriptionKey = "VeltraneBuildDescription";
    static constexpr std::string_view defaultBuildDescription = "Veltrane";

    ReleaseChannel releaseChannel;
    std::string buildDescription{defaultBuildDescription};
    std::optional<std::string> marketingVersion;
    std::optional<std::string> buildNumber;

    // Reads the information from an Info dictionary (an empty one when the bundle has none).
    [[nodiscard]] static VeltraneBuildInfo current(const PropertyListValue::Dictionary& info);

    // "Version 2.1", "Version 2.1 (451)", "Build 451", or absent without either value.
    [[nodiscard]] std::optional<std::string> versionText() const;

    bool operator==(const VeltraneBuildInfo&) const = default;
};

} // namespace veltrane
