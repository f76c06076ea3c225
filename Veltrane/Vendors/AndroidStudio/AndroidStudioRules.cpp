#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"

#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"

namespace veltrane {

bool isAndroidStudioApplicationItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isReviewedAndroidComponentItem(const AppInventoryItem& /*item*/) {
    return false;
}

AndroidStudioBuildComparison compareAndroidStudioBuilds(std::string_view installedBuild,
                                                        std::string_view offeredBuild) {
    static const Regex buildForm(R"(AI-\d+(?:\.\d+)+)");
    if (!buildForm.matchesEntirely(installedBuild) || !buildForm.matchesEntirely(offeredBuild)) {
        return AndroidStudioBuildComparison::notComparable;
    }
    const ComparisonResult order =
        AppVersionComparator::compareVersionAndBuildParts(offeredBuild, installedBuild)
            .value_or(AppVersionComparator::compareNumericComponents(offeredBuild, installedBuild));
    return order == ComparisonResult::orderedDescending ? AndroidStudioBuildComparison::newer
                                                        : AndroidStudioBuildComparison::notNewer;
}

} // namespace veltrane
