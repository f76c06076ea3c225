#pragma once

#include <functional>
#include <set>
#include <string>

namespace veltrane {

// Which releases of an appcast a reader may take.
struct SparkleAppcastEligibility {
    // The channel names an appcast uses for pre-releases, lower case. Looked up with
    // `prereleaseChannels().contains(name)`, also with a string view.
    [[nodiscard]] static const std::set<std::string, std::less<>>& prereleaseChannels() {
        static const std::set<std::string, std::less<>> names = {
            "alpha",    "beta",      "canary",      "dev",         "development",
            "nightly",  "pre",       "pre-release", "pre_release", "prerelease",
            "rc",       "preview",   "testflight",  "test",        "experimental",
            "unstable", "arm64_pre", "x86_64_pre",  "x64_pre"};
        return names;
    }
};

// The same names, under the name the inventory model reads them by.
[[nodiscard]] inline const std::set<std::string, std::less<>>& prereleaseChannelNames() {
    return SparkleAppcastEligibility::prereleaseChannels();
}

} // namespace veltrane
