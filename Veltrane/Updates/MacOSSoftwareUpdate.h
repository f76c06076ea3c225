#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

// One offer of the system's software update listing.
struct MacOSSoftwareUpdate {
    // The identifier the installer takes.
    std::string label;
    // The label when the listing has no title.
    std::string title;
    // Empty when the listing has none.
    std::string version;
    std::optional<std::string> build;
    std::optional<std::int64_t> sizeInKiB;
    bool isRecommended = false;
    std::optional<std::string> action;
    bool isCommandLineToolsInstallationRequest = false;

    bool operator==(const MacOSSoftwareUpdate&) const = default;
};

// The outcome of one software update check. `offers` is filled for `updates` and
// `partialUpdates`; `unparsedCount` (at least 1) only for `partialUpdates`.
struct MacOSSoftwareUpdateCheckResult {
    enum class Kind { updates, partialUpdates, unavailable, noUpdate };

    Kind kind = Kind::unavailable;
    std::vector<MacOSSoftwareUpdate> offers;
    std::int64_t unparsedCount = 0;

    bool operator==(const MacOSSoftwareUpdateCheckResult&) const = default;

    [[nodiscard]] static MacOSSoftwareUpdateCheckResult
    updates(std::vector<MacOSSoftwareUpdate> offers) {
        return {Kind::updates, std::move(offers), 0};
    }
    [[nodiscard]] static MacOSSoftwareUpdateCheckResult
    partialUpdates(std::vector<MacOSSoftwareUpdate> offers, std::int64_t unparsedCount) {
        return {Kind::partialUpdates, std::move(offers), unparsedCount};
    }
    [[nodiscard]] static MacOSSoftwareUpdateCheckResult unavailable() {
        return {Kind::unavailable, {}, 0};
    }
    [[nodiscard]] static MacOSSoftwareUpdateCheckResult noUpdate() {
        return {Kind::noUpdate, {}, 0};
    }
};

} // namespace veltrane
