#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// With Debug Mode off the debug log keeps only a fixed set of lines that tell the course of a scan
// and of the application's life, each in a reduced form: fixed wording, the names of a few known
// update sources and at most three plain figures. Returns what to record for the line, or nothing
// when it is not recorded. Pure.
[[nodiscard]] std::optional<std::string> essentialDebugLogMessage(std::string_view category,
                                                                  std::string_view message);

// The figures of a reduced line: the "applications", "updatesAvailable" and "durationSeconds"
// pieces of extractDebugLogFigure, in that order, without separators; possibly empty.
[[nodiscard]] std::string essentialScanFigures(std::string_view message);

} // namespace veltrane
