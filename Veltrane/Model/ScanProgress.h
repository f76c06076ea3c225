#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace veltrane {

// The stage of a scan that a progress report belongs to, in the order a scan passes them.
enum class ApplicationScanPhase {
    preparing,
    inspectingApplications,
    loadingCatalog,
    comparingVersions
};

[[nodiscard]] std::string_view toRawValue(ApplicationScanPhase phase);
// Exact, case-sensitive match of a raw value; absent for any other text.
[[nodiscard]] std::optional<ApplicationScanPhase>
fromRawValue(std::string_view raw, std::type_identity<ApplicationScanPhase>);

// One report of a scan phase to the window's progress display. Both unit counts are absent for an
// indeterminate display.
struct ApplicationScanProgress {
    using Phase = ApplicationScanPhase;

    Phase phase = Phase::preparing;
    std::string title;
    std::string detail;
    // A system symbol name; the user interface maps it to an icon.
    std::string systemImage;
    std::optional<std::int64_t> completedUnitCount;
    std::optional<std::int64_t> totalUnitCount;

    bool operator==(const ApplicationScanProgress&) const = default;
};

// Receives progress on the main thread; the sender waits for it to return before it goes on.
using ApplicationScanProgressHandler = std::function<void(const ApplicationScanProgress&)>;

} // namespace veltrane
