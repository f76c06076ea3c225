#include "Veltrane/Homebrew/HomebrewRuntimePolicy.h"

#include "Veltrane/Support/Localization.h"

namespace veltrane {

HomebrewRuntimePolicy::IntelHomebrewUnavailable::IntelHomebrewUnavailable()
    : Error(localized("homebrewRuntimePolicy.intelHomebrewUnavailable",
                      "This is an Intel Homebrew installation. Install Rosetta to use it on this "
                      "Apple silicon Mac, or install Apple silicon Homebrew in /opt/homebrew. "
                      "Veltrane has not changed your packages."),
            "HomebrewRuntimePolicy.IntelHomebrewUnavailable") {}

bool HomebrewRuntimePolicy::isIntelHomebrewUnavailable(const URL& executableURL,
                                                       VeltraneArchitecture hostArchitecture,
                                                       bool rosettaRuntimePresent) {
    if (hostArchitecture != VeltraneArchitecture::arm64) {
        return false;
    }
    return executableURL.standardized().path() == intelHomebrewPath && !rosettaRuntimePresent;
}

} // namespace veltrane
