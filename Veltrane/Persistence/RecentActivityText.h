#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Support/Date.h"

// The plain-text Recent Activity report that the user copies or saves, and the file name proposed
// for saving it. Pure; safe on any thread.
namespace veltrane {

inline constexpr std::string_view recentActivityReportHeading = "Veltrane Recent Activity";
inline constexpr std::string_view recentActivityEmptyLine = "No recent activity.";

// The heading and one entry block per record, in the given order (nothing is sorted), neighbours
// separated by a blank line; with no records, the heading and "No recent activity.". Never ends
// with a line feed.
[[nodiscard]] std::string
recentActivityExportText(const std::vector<ApplicationOperationRecordSnapshot>& records);

// Four lines joined by line feeds, no line feed at the end:
//   <createdAt, ISO 8601 in UTC> | <applicationName> | <operation> | <status>
//   Bundle Identifier: <bundleIdentifier>
//   Detail: <detail, or None when absent or empty>
//   Artifact: <artifactPath, or None when absent or empty>
// Texts are copied as they are, so a detail with line feeds spans several lines.
[[nodiscard]] std::string recentActivityEntryText(const ApplicationOperationRecordSnapshot& record);

// "Veltrane-Recent-Activity-2025-03-09-1405.txt": the date in UTC to the minute, with no colons,
// so the name is valid on every file system.
[[nodiscard]] std::string recentActivityExportFileName(Date date);

} // namespace veltrane
