#include "Veltrane/Hosted/CrashReport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include "Veltrane/Hosted/BetaIssueSubmissionDraft.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/RegularFile.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace {

constexpr std::size_t maximumReportSize = 2'097'152;
constexpr std::chrono::seconds reportWindow{604'800};
constexpr std::chrono::seconds futureTolerance{300};
constexpr std::size_t maximumReportsRead = 20;
constexpr std::size_t maximumSummaries = 3;
constexpr std::size_t maximumFrames = 40;
constexpr std::string_view reportNamePrefix = "Veltrane-";
constexpr std::string_view crashBugType = "309";

constexpr std::size_t versionLimit = 64;
constexpr std::size_t exceptionLimit = 80;
constexpr std::size_t imageLimit = 100;
constexpr std::size_t symbolLimit = 300;
constexpr std::string_view systemImageName = "system image";

// Paths and secrets reduced and the text cut to `limit`, then e-mail addresses replaced; absent
// when the value is not text or nothing is left.
std::optional<std::string> sanitized(const JSON* value, std::size_t limit) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    std::string result = redactEmailAddresses(
        redactPathsAndURLs(value->get_ref<const std::string&>(), static_cast<long long>(limit)));
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

const JSON* member(const JSON& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textValue(const JSON* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

bool isListOfObjects(const JSON* value) {
    return value != nullptr && value->is_array() &&
           std::all_of(value->begin(), value->end(), [](const JSON& e) { return e.is_object(); });
}

// A non-negative integer below `bound`.
std::optional<std::size_t> index(const JSON* value, std::size_t bound) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number < bound ? std::optional<std::size_t>(number) : std::nullopt;
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        return number >= 0 && static_cast<std::uint64_t>(number) < bound
                   ? std::optional<std::size_t>(number)
                   : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> wholeUnsigned(const JSON* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>();
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        return number >= 0 ? std::optional<std::uint64_t>(number) : std::nullopt;
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 2^64 itself is not representable in 64 bits.
        if (std::isfinite(number) && number >= 0 && number < 18446744073709551616.0 &&
            std::trunc(number) == number) {
            return static_cast<std::uint64_t>(number);
        }
    }
    return std::nullopt;
}

std::optional<std::string> decimalText(const JSON* value) {
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        return std::to_string(value->get<std::uint64_t>());
    }
    if (value->is_number_integer()) {
        return std::to_string(value->get<std::int64_t>());
    }
    const double number = value->get<double>();
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e18) {
        return std::to_string(static_cast<std::int64_t>(number));
    }
    return formatDoubleDescription(number);
}

std::optional<JSON> parseObject(std::string_view bytes) {
    try {
        JSON json = parseJSON(bytes);
        if (json.is_object()) {
            return json;
        }
    } catch (const JSONDecodingError&) {
    }
    return std::nullopt;
}

// Two digits at `at`, or -1.
int twoDigits(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
        return -1;
    }
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// "yyyy-MM-dd HH:mm:ss.SSS Z": the zone as "+HHMM" or "-HHMM" (also "+HH:MM").
std::optional<Date> parseReportTimestamp(std::string_view text) {
    // "2026-01-02 03:04:05.678 +0100": 23 characters of date and time, a space, the zone.
    if (text.size() < 29 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != ' ') {
        return std::nullopt;
    }
    const std::string isoForm = std::string(text.substr(0, 10)) + "T" +
                                std::string(text.substr(11, 12)) + std::string(text.substr(24));
    // The date and time fields are validated by the ISO reader, which also takes the zone in
    // both of its forms.
    for (std::size_t i = 0; i < 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
    }
    if (twoDigits(text, 20) < 0 || !std::isdigit(static_cast<unsigned char>(text[22]))) {
        return std::nullopt;
    }
    return parseISO8601(isoForm, true);
}

struct ReportFile {
    std::filesystem::path path;
    Date modified;
};

enum class ReadResult { ok, unreadable, tooLarge };

ReadResult readReport(const std::filesystem::path& path, Data& bytes) {
    std::optional<Data> contents;
    try {
        contents = readWholeRegularFile(openRegularFileForReading(path, SymbolicLinks::refuse),
                                        maximumReportSize);
    } catch (const std::system_error&) {
        return ReadResult::unreadable;
    }
    if (!contents) {
        return ReadResult::tooLarge;
    }
    bytes = std::move(*contents);
    return bytes.empty() ? ReadResult::unreadable : ReadResult::ok;
}

Date modificationDate(const struct stat& info) {
    return Date{std::chrono::seconds(info.st_mtim.tv_sec)} +
           std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

} // namespace

std::optional<Date> parseCrashReportDate(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    if (auto date = parseISO8601(*text, true)) {
        return date;
    }
    if (auto date = parseISO8601(*text, false)) {
        return date;
    }
    return parseReportTimestamp(*text);
}

std::optional<VeltraneCrashFrame> VeltraneCrashFrame::parse(const JSON& frame,
                                                            std::span<const JSON> usedImages) {
    const auto imageIndex = index(member(frame, "imageIndex"), usedImages.size());
    if (!imageIndex) {
        return std::nullopt;
    }
    const JSON& image = usedImages[*imageIndex];
    const std::string path = textValue(member(image, "path")).value_or("");
    const std::string name = textValue(member(image, "name")).value_or("");
    if (name != "Veltrane" && name != "Veltrane.debug.dylib" &&
        !path.starts_with("/System/Library/") && !path.starts_with("/usr/lib/")) {
        return std::nullopt;
    }
    std::optional<std::string> imageUUID;
    if (const auto uuidText = textValue(member(image, "uuid"))) {
        if (const auto uuid = UUID::fromString(*uuidText)) {
            imageUUID = uuid->uuidString();
        }
    }
    return VeltraneCrashFrame{
        .image =
            sanitized(member(image, "name"), imageLimit).value_or(std::string(systemImageName)),
        .imageUUID = std::move(imageUUID),
        .symbol = sanitized(member(frame, "symbol"), symbolLimit),
        .offset = wholeUnsigned(member(frame, "imageOffset")),
    };
}

std::vector<VeltraneCrashFrame> VeltraneCrashFrame::frames(const JSON* value,
                                                           std::span<const JSON> usedImages) {
    std::vector<VeltraneCrashFrame> result;
    if (!isListOfObjects(value)) {
        return result;
    }
    const std::size_t count = std::min(value->size(), maximumFrames);
    for (std::size_t i = 0; i < count; ++i) {
        if (auto frame = parse((*value)[i], usedImages)) {
            result.push_back(std::move(*frame));
        }
    }
    return result;
}

std::optional<VeltraneCrashSummary>
VeltraneCrashSummary::parse(std::span<const std::uint8_t> report, std::string_view bundleIdentifier,
                            Date now) {
    if (report.size() > maximumReportSize) {
        return std::nullopt;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(report.data()), report.size());
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const auto header = parseObject(bytes.substr(0, lineEnd));
    if (!header || header->empty()) {
        return std::nullopt;
    }
    if (textValue(member(*header, "bundleID")) != std::string(bundleIdentifier) ||
        textValue(member(*header, "bug_type")) != std::string(crashBugType)) {
        return std::nullopt;
    }
    const auto body = parseObject(bytes.substr(lineEnd + 1));
    if (!body) {
        return std::nullopt;
    }
    const JSON* bundleInfo = member(*body, "bundleInfo");
    if (bundleInfo == nullptr || !bundleInfo->is_object() ||
        textValue(member(*bundleInfo, "CFBundleIdentifier")) != std::string(bundleIdentifier)) {
        return std::nullopt;
    }
    std::optional<std::string> captureText = textValue(member(*body, "captureTime"));
    if (!captureText) {
        captureText = textValue(member(*header, "timestamp"));
    }
    const std::optional<Date> captured = parseCrashReportDate(captureText);
    if (!captured || *captured < now - reportWindow || *captured > now + futureTolerance) {
        return std::nullopt;
    }
    const JSON* exception = member(*body, "exception");
    const JSON* threads = member(*body, "threads");
    if (exception == nullptr || !exception->is_object() || !isListOfObjects(threads)) {
        return std::nullopt;
    }
    const auto faulting = index(member(*body, "faultingThread"), threads->size());
    if (!faulting) {
        return std::nullopt;
    }
    const JSON* imagesValue = member(*body, "usedImages");
    const std::span<const JSON> usedImages =
        isListOfObjects(imagesValue)
            ? std::span<const JSON>(imagesValue->get_ref<const JSON::array_t&>())
            : std::span<const JSON>();
    static const JSON emptyObject = JSON::object();
    const JSON* termination = member(*body, "termination");
    if (termination == nullptr || !termination->is_object()) {
        termination = &emptyObject;
    }
    return VeltraneCrashSummary{
        .capturedAt = formatISO8601(*captured, true),
        .appVersion = sanitized(member(*bundleInfo, "CFBundleShortVersionString"), versionLimit),
        .appBuild = sanitized(member(*bundleInfo, "CFBundleVersion"), versionLimit),
        .exceptionType = sanitized(member(*exception, "type"), exceptionLimit),
        .signal = sanitized(member(*exception, "signal"), exceptionLimit),
        .terminationNamespace = sanitized(member(*termination, "namespace"), exceptionLimit),
        .terminationCode = decimalText(member(*termination, "code")),
        .faultFrames =
            VeltraneCrashFrame::frames(member((*threads)[*faulting], "frames"), usedImages),
        .exceptionFrames =
            VeltraneCrashFrame::frames(member(*body, "lastExceptionBacktrace"), usedImages),
    };
}

VeltraneCrashEvidence VeltraneCrashEvidence::collect(const std::filesystem::path& reportsFolder,
                                                     std::string_view bundleIdentifier, Date now) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(reportsFolder.c_str()), ::closedir);
    if (!folder) {
        return VeltraneCrashEvidence{Availability::unavailable, {}};
    }
    bool unreadable = false;
    std::vector<ReportFile> candidates;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.') {
            continue;
        }
        const std::filesystem::path path = reportsFolder / std::string(name);
        if (text::lowercased(path.extension().string()) != ".ips" ||
            !name.starts_with(reportNamePrefix)) {
            continue;
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1) {
            continue;
        }
        const Date modified = modificationDate(info);
        if (modified < now - reportWindow) {
            continue;
        }
        if (static_cast<std::uint64_t>(info.st_size) > maximumReportSize) {
            unreadable = true;
            continue;
        }
        candidates.push_back(ReportFile{path, modified});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.modified > b.modified; });
    if (candidates.size() > maximumReportsRead) {
        candidates.resize(maximumReportsRead);
    }

    std::vector<VeltraneCrashSummary> summaries;
    for (const auto& candidate : candidates) {
        Data bytes;
        switch (readReport(candidate.path, bytes)) {
        case ReadResult::unreadable:
            unreadable = true;
            continue;
        case ReadResult::tooLarge:
            continue;
        case ReadResult::ok:
            break;
        }
        if (auto summary = VeltraneCrashSummary::parse(bytes, bundleIdentifier, now)) {
            summaries.push_back(std::move(*summary));
        }
    }
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const auto& a, const auto& b) { return a.capturedAt > b.capturedAt; });
    const Availability availability = !summaries.empty() ? Availability::available
                                      : unreadable       ? Availability::unavailable
                                                         : Availability::notFound;
    if (summaries.size() > maximumSummaries) {
        summaries.resize(maximumSummaries);
    }
    return VeltraneCrashEvidence{availability, std::move(summaries)};
}

void encodeJSON(JSONWriter& writer, const VeltraneCrashFrame& frame) {
    writer.field("image", frame.image);
    writer.field("imageUUID", frame.imageUUID);
    writer.field("symbol", frame.symbol);
    writer.field("offset", frame.offset);
}

VeltraneCrashFrame decodeJSON(const JSONReader& reader, std::type_identity<VeltraneCrashFrame>) {
    return VeltraneCrashFrame{
        .image = reader.field<std::string>("image"),
        .imageUUID = reader.optionalField<std::string>("imageUUID"),
        .symbol = reader.optionalField<std::string>("symbol"),
        .offset = reader.optionalField<std::uint64_t>("offset"),
    };
}

void encodeJSON(JSONWriter& writer, const VeltraneCrashSummary& summary) {
    writer.field("capturedAt", summary.capturedAt);
    writer.field("appVersion", summary.appVersion);
    writer.field("appBuild", summary.appBuild);
    writer.field("exceptionType", summary.exceptionType);
    writer.field("signal", summary.signal);
    writer.field("terminationNamespace", summary.terminationNamespace);
    writer.field("terminationCode", summary.terminationCode);
    writer.field("faultFrames", summary.faultFrames);
    writer.field("exceptionFrames", summary.exceptionFrames);
}

VeltraneCrashSummary decodeJSON(const JSONReader& reader,
                                std::type_identity<VeltraneCrashSummary>) {
    return VeltraneCrashSummary{
        .capturedAt = reader.field<std::string>("capturedAt"),
        .appVersion = reader.optionalField<std::string>("appVersion"),
        .appBuild = reader.optionalField<std::string>("appBuild"),
        .exceptionType = reader.optionalField<std::string>("exceptionType"),
        .signal = reader.optionalField<std::string>("signal"),
        .terminationNamespace = reader.optionalField<std::string>("terminationNamespace"),
        .terminationCode = reader.optionalField<std::string>("terminationCode"),
        .faultFrames = reader.field<std::vector<VeltraneCrashFrame>>("faultFrames"),
        .exceptionFrames = reader.field<std::vector<VeltraneCrashFrame>>("exceptionFrames"),
    };
}

void encodeJSON(JSONWriter& writer, const VeltraneCrashEvidence& evidence) {
    writer.field("availability", evidence.availability);
    writer.field("reports", evidence.reports);
}

VeltraneCrashEvidence decodeJSON(const JSONReader& reader,
                                 std::type_identity<VeltraneCrashEvidence>) {
    return VeltraneCrashEvidence{
        .availability = reader.field<VeltraneCrashEvidence::Availability>("availability"),
        .reports = reader.field<std::vector<VeltraneCrashSummary>>("reports"),
    };
}

} // namespace veltrane
