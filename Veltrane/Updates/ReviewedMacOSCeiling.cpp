#include "Veltrane/Updates/ReviewedMacOSCeiling.h"

#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"

namespace veltrane {

namespace {

const Regex& ceilingVersionPattern() {
    static const Regex pattern(R"(^\d{1,3}(?:\.\d{1,5}){0,2}$)");
    return pattern;
}

} // namespace

bool isWithinReviewedMacOSCeiling(std::string_view hostArchitecture,
                                  std::string_view macOSVersion) {
    if (hostArchitecture != "arm64" || !ceilingVersionPattern().matchesEntirely(macOSVersion)) {
        return false;
    }
    return AppVersionComparator::compare(macOSVersion, reviewedMacOSCeilingMinimumVersion) !=
               ComparisonResult::orderedAscending &&
           AppVersionComparator::compare(macOSVersion,
                                         reviewedMacOSCeilingMaximumVersionExclusive) ==
               ComparisonResult::orderedAscending;
}

} // namespace veltrane
