#include "Veltrane/Sources/SparkleAppcastItem.h"

#include <chrono>

#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/VendorText.h"

namespace veltrane {

namespace {

// A rollout releases to everyone after seven steps.
constexpr double phasedRolloutSteps = 7.0;

} // namespace

std::string SparkleAppcastItem::displayVersion() const {
    if (!shortVersion.empty()) {
        return shortVersion;
    }
    if (!version.empty()) {
        return version;
    }
    return "Unknown";
}

bool SparkleAppcastItem::isNewer(const SparkleAppcastItem& other) const {
    if (!version.empty() && !other.version.empty()) {
        const auto result = AppVersionComparator::basicCompare(version, other.version);
        if (result != ComparisonResult::orderedSame) {
            return result == ComparisonResult::orderedDescending;
        }
    }
    return AppVersionComparator::compare(displayVersion(), other.displayVersion()) ==
           ComparisonResult::orderedDescending;
}

bool SparkleAppcastItem::isPhasedRolloutPending(std::string_view installedVersion,
                                                Date now) const {
    if (!phasedRolloutInterval || !publicationDate) {
        return false;
    }
    if (isCriticalUpdate) {
        if (!criticalUpdateBelowVersion ||
            AppVersionComparator::basicCompare(installedVersion, *criticalUpdateBelowVersion) ==
                ComparisonResult::orderedAscending) {
            return false;
        }
    }
    const double elapsedSeconds =
        std::chrono::duration<double>(now - *publicationDate).count();
    return elapsedSeconds < phasedRolloutSteps * *phasedRolloutInterval;
}

UpdateArtifactArchitecture
architectureFromHardwareRequirements(const std::optional<std::string>& requirements) {
    if (!requirements) {
        return UpdateArtifactArchitecture::unspecified;
    }
    bool namesAppleSilicon = false;
    bool namesIntel = false;
    for (const auto& token : splitIntoWordTokens(text::lowercased(*requirements))) {
        namesAppleSilicon = namesAppleSilicon || token == "arm64" || token == "aarch64";
        namesIntel = namesIntel || token == "x86_64" || token == "x64" || token == "amd64";
    }
    if (namesAppleSilicon != namesIntel) {
        return namesAppleSilicon ? UpdateArtifactArchitecture::arm64
                                 : UpdateArtifactArchitecture::x86_64;
    }
    return UpdateArtifactArchitecture::unspecified;
}

UpdateArtifactArchitecture assetNameArchitecture(const std::optional<URL>& downloadURL) {
    return UpdateArtifact::inferArchitecture(downloadURL ? downloadURL->lastPathComponent() : "");
}

} // namespace veltrane
