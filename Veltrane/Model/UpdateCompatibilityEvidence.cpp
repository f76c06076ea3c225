#include "Veltrane/Model/UpdateCompatibilityEvidence.h"

#include <algorithm>

#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Updates/ReviewedMacOSCeiling.h"

namespace veltrane {

namespace {

constexpr std::size_t maximumLeadingDigits = 3;
constexpr std::size_t maximumGroupDigits = 5;
constexpr std::size_t maximumDottedGroups = 2;

constexpr std::string_view armHostName = "arm64";
constexpr std::string_view intelHostName = "x86_64";

constexpr std::string_view operatingSystemReviewMessageFormat =
    "This update source was reviewed for earlier macOS versions. Compatibility with macOS %@ has "
    "not been confirmed. The app may not work correctly after updating. You can choose to "
    "continue with this update.";

bool isDigitGroup(std::string_view group, std::size_t maximumDigits) {
    return !group.empty() && group.size() <= maximumDigits &&
           std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only plain ASCII digits count: a version text with anything else is treated as malformed.
bool isWellFormedVersion(std::string_view version) {
    std::size_t dot = version.find('.');
    if (!isDigitGroup(version.substr(0, dot), maximumLeadingDigits)) {
        return false;
    }
    std::size_t groups = 0;
    while (dot != std::string_view::npos) {
        const std::size_t start = dot + 1;
        dot = version.find('.', start);
        const std::string_view group = version.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (++groups > maximumDottedGroups || !isDigitGroup(group, maximumGroupDigits)) {
            return false;
        }
    }
    return true;
}

bool isWellFormedWhenPresent(const std::optional<std::string>& version) {
    return !version || isWellFormedVersion(*version);
}

ComparisonResult compareVersions(std::string_view a, std::string_view b) {
    return AppVersionComparator::compare(a, b);
}

bool opensRosettaRoute(const UpdateCompatibilityEvidence& evidence, std::string_view macOSVersion,
                       VeltraneArchitecture host) {
    return evidence.rosettaCompatibility == reviewedRosettaCompatibility &&
           evidence.supportedArchitectures.size() == 1 &&
           evidence.supportedArchitectures.front() == reviewedRosettaArchitecture &&
           isWithinRosettaQualificationWindow(toRawValue(host), macOSVersion);
}

} // namespace

bool UpdateCompatibilityEvidence::isCompatible(std::string_view macOSVersion,
                                               VeltraneArchitecture host) const {
    if (!available || !isSecureWebURL(sourceURL) || !isWellFormedVersion(macOSVersion) ||
        !isWellFormedWhenPresent(minimumSystemVersion) ||
        !isWellFormedWhenPresent(maximumSystemVersion) ||
        !isWellFormedWhenPresent(maximumSystemVersionExclusive)) {
        return false;
    }
    const bool onlyKnownArchitectures = std::all_of(
        supportedArchitectures.begin(), supportedArchitectures.end(),
        [](const std::string& name) { return name == armHostName || name == intelHostName; });
    if (!onlyKnownArchitectures) {
        return false;
    }
    const bool listsHost = supportedArchitectures.empty() ||
                           std::find(supportedArchitectures.begin(), supportedArchitectures.end(),
                                     toRawValue(host)) != supportedArchitectures.end();
    if (!listsHost && !opensRosettaRoute(*this, macOSVersion, host)) {
        return false;
    }
    if (minimumSystemVersion && compareVersions(macOSVersion, *minimumSystemVersion) ==
                                    ComparisonResult::orderedAscending) {
        return false;
    }
    if (maximumSystemVersion && compareVersions(macOSVersion, *maximumSystemVersion) ==
                                    ComparisonResult::orderedDescending) {
        return false;
    }
    if (maximumSystemVersionExclusive &&
        compareVersions(macOSVersion, *maximumSystemVersionExclusive) !=
            ComparisonResult::orderedAscending) {
        return false;
    }
    return true;
}

bool UpdateCompatibilityEvidence::isCompatibleAfterOperatingSystemReview(
    std::string_view macOSVersion, VeltraneArchitecture host) const {
    if (requiresOperatingSystemReview != true || context.architecture != toRawValue(host) ||
        !maximumSystemVersionExclusive || !isWellFormedVersion(*maximumSystemVersionExclusive) ||
        !isWellFormedVersion(context.systemVersion) ||
        compareVersions(context.systemVersion, macOSVersion) != ComparisonResult::orderedSame ||
        compareVersions(macOSVersion, *maximumSystemVersionExclusive) ==
            ComparisonResult::orderedAscending) {
        return false;
    }
    UpdateCompatibilityEvidence reviewed = *this;
    reviewed.maximumSystemVersion.reset();
    reviewed.maximumSystemVersionExclusive.reset();
    reviewed.available = true;
    reviewed.requiresOperatingSystemReview.reset();
    return reviewed.isCompatible(macOSVersion, host);
}

std::optional<std::string> UpdateCompatibilityEvidence::operatingSystemReviewMessage() const {
    if (requiresOperatingSystemReview != true) {
        return std::nullopt;
    }
    return localizedFormat(operatingSystemReviewMessageFormat, {context.systemVersion});
}

void encodeJSON(JSONWriter& writer, const UpdateCompatibilityEvidence::Context& context) {
    writer.field("architecture", context.architecture);
    writer.field("systemVersion", context.systemVersion);
}

UpdateCompatibilityEvidence::Context
decodeJSON(const JSONReader& reader, std::type_identity<UpdateCompatibilityEvidence::Context>) {
    return UpdateCompatibilityEvidence::Context{
        .architecture = reader.field<std::string>("architecture"),
        .systemVersion = reader.field<std::string>("systemVersion"),
    };
}

void encodeJSON(JSONWriter& writer, const UpdateCompatibilityEvidence& evidence) {
    writer.field("sourceURL", evidence.sourceURL);
    writer.field("checkedAt", evidence.checkedAt);
    writer.field("context", evidence.context);
    writer.field("minimumSystemVersion", evidence.minimumSystemVersion);
    writer.field("maximumSystemVersion", evidence.maximumSystemVersion);
    writer.field("maximumSystemVersionExclusive", evidence.maximumSystemVersionExclusive);
    writer.field("supportedArchitectures", evidence.supportedArchitectures);
    writer.field("available", evidence.available);
    writer.field("rosettaCompatibility", evidence.rosettaCompatibility);
    writer.field("requiresOperatingSystemReview", evidence.requiresOperatingSystemReview);
}

UpdateCompatibilityEvidence decodeJSON(const JSONReader& reader,
                                       std::type_identity<UpdateCompatibilityEvidence>) {
    return UpdateCompatibilityEvidence{
        .sourceURL = reader.field<URL>("sourceURL"),
        .checkedAt = reader.field<std::string>("checkedAt"),
        .context = reader.field<UpdateCompatibilityEvidence::Context>("context"),
        .minimumSystemVersion = reader.optionalField<std::string>("minimumSystemVersion"),
        .maximumSystemVersion = reader.optionalField<std::string>("maximumSystemVersion"),
        .maximumSystemVersionExclusive =
            reader.optionalField<std::string>("maximumSystemVersionExclusive"),
        .supportedArchitectures = reader.field<std::vector<std::string>>("supportedArchitectures"),
        .available = reader.field<bool>("available"),
        .rosettaCompatibility = reader.optionalField<std::string>("rosettaCompatibility"),
        .requiresOperatingSystemReview =
            reader.optionalField<bool>("requiresOperatingSystemReview"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::UpdateCompatibilityEvidence::Context>::operator()(
    const veltrane::UpdateCompatibilityEvidence::Context& context) const {
    return veltrane::hashFields(context.architecture, context.systemVersion);
}

std::size_t std::hash<veltrane::UpdateCompatibilityEvidence>::operator()(
    const veltrane::UpdateCompatibilityEvidence& evidence) const {
    return veltrane::hashFields(
        evidence.sourceURL, evidence.checkedAt, evidence.context, evidence.minimumSystemVersion,
        evidence.maximumSystemVersion, evidence.maximumSystemVersionExclusive,
        evidence.supportedArchitectures, evidence.available, evidence.rosettaCompatibility,
        evidence.requiresOperatingSystemReview);
}
