#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/UpdateSnoozeRecord.h"

namespace veltrane {

// The inventory's icon cache; the header only hands it on to the icon view.
class ApplicationIconCache;

// Measures of the header, in points. Fonts: the name in the title-3 font at semibold weight, the
// source line in the callout font and the secondary colour.
namespace detail_summary_header_layout {
inline constexpr double spacing = 10; // between icon, text block and pill
inline constexpr double iconSize = 64;
inline constexpr double iconCornerRadius = 16;
inline constexpr double textLineSpacing = 3;           // between the name and the source line
inline constexpr int nameMaximumLines = 2;             // wrapped lines are centred
inline constexpr double nameMinimumScaleFactor = 0.78; // the name shrinks this far before it is cut
inline constexpr int sourceLineMaximumLines = 1;
inline constexpr double horizontalPadding = 16; // left and right
inline constexpr double topPadding = 20;
inline constexpr double bottomPadding = 18;
} // namespace detail_summary_header_layout

// The line under the name: where the item's updates come from, with a hover help text.
struct DetailSummarySourceLine {
    std::string text;
    std::string help;

    bool operator==(const DetailSummarySourceLine&) const = default;
};

// The one pill under the name.
struct DetailSummaryStatusPill {
    enum class Kind {
        snoozed,            // the item's update is postponed; no values
        waitingOnPublisher, // `title` and `message`
        status, // `status`, `isRunning`, `showsRunningState`, `statusText`, `statusHelp`
    };

    Kind kind = Kind::status;
    std::string title;
    std::string message;
    AppInventoryItem::UpdateStatus status = AppInventoryItem::UpdateStatus::unknown;
    bool isRunning = false;
    bool showsRunningState = false;
    std::optional<std::string> statusText{};
    std::optional<std::string> statusHelp{};

    bool operator==(const DetailSummaryStatusPill&) const = default;
};

// Everything the header draws below the icon, derived afresh from its inputs.
struct DetailSummaryHeaderContent {
    std::string name; // shown as it stands, never translated
    DetailSummarySourceLine sourceLine;
    DetailSummaryStatusPill statusPill;

    bool operator==(const DetailSummaryHeaderContent&) const = default;
};

// The block at the top of an item's detail pane: icon, name, source of updates and one status
// pill. Stateless: the widget asks for `content` each time it draws.
struct ApplicationDetailSummaryHeader {
    AppInventoryItem application;
    std::shared_ptr<ApplicationIconCache> iconCache;
    std::optional<AppUpdateSnoozeRecord> snoozeRecord{};

    [[nodiscard]] DetailSummaryHeaderContent
    content(const InventoryRuleEnvironment& environment) const;
};

// The parts of the content, for callers that show them elsewhere.
[[nodiscard]] DetailSummarySourceLine detailSummarySourceLine(const AppInventoryItem& item);
[[nodiscard]] DetailSummaryStatusPill
detailSummaryStatusPill(const AppInventoryItem& item,
                        const std::optional<AppUpdateSnoozeRecord>& snoozeRecord,
                        const InventoryRuleEnvironment& environment);

} // namespace veltrane
