#include "Veltrane/Persistence/RecentActivityText.h"

#include <chrono>

#include <fmt/format.h>

namespace veltrane {

namespace {

constexpr std::string_view fieldSeparator = " | ";
constexpr std::string_view noValue = "None";

std::string_view valueOrNone(const std::optional<std::string>& value) {
    if (!value || value->empty()) {
        return noValue;
    }
    return *value;
}

} // namespace

std::string recentActivityEntryText(const ApplicationOperationRecordSnapshot& record) {
    std::string text = formatISO8601(record.createdAt, false);
    for (const std::string* field : {&record.applicationName, &record.operation, &record.status}) {
        text += fieldSeparator;
        text += *field;
    }
    text += "\nBundle Identifier: ";
    text += record.bundleIdentifier;
    text += "\nDetail: ";
    text += valueOrNone(record.detail);
    text += "\nArtifact: ";
    text += valueOrNone(record.artifactPath);
    return text;
}

std::string
recentActivityExportText(const std::vector<ApplicationOperationRecordSnapshot>& records) {
    std::string text(recentActivityReportHeading);
    if (records.empty()) {
        text += '\n';
        text += recentActivityEmptyLine;
        return text;
    }
    for (const auto& record : records) {
        text += "\n\n";
        text += recentActivityEntryText(record);
    }
    return text;
}

std::string recentActivityExportFileName(Date date) {
    using namespace std::chrono;
    const auto day = floor<days>(date);
    const year_month_day ymd{day};
    const hh_mm_ss time{floor<minutes>(date - day)};
    return fmt::format("Veltrane-Recent-Activity-{:04}-{:02}-{:02}-{:02}{:02}.txt",
                       static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()), time.hours().count(),
                       time.minutes().count());
}

} // namespace veltrane
