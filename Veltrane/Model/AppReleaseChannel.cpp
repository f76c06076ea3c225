#include "Veltrane/Model/AppReleaseChannel.h"

#include "Veltrane/Support/Localization.h"

namespace veltrane {

std::string displayText(AppReleaseChannel channel) {
    switch (channel) {
    case AppReleaseChannel::stable:
        return localized("Stable");
    case AppReleaseChannel::beta:
        return localized("Beta");
    case AppReleaseChannel::releaseCandidate:
        return localized("RC");
    case AppReleaseChannel::phasedCohort:
        return localized("Rolling out");
    case AppReleaseChannel::unknown:
        return localized("Unknown");
    }
    return localized("Unknown");
}

} // namespace veltrane
