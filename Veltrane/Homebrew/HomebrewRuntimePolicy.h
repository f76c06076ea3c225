#pragma once

#include <string_view>

#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct HomebrewRuntimePolicy {
    // Where an Intel Homebrew keeps its command.
    static constexpr std::string_view intelHomebrewPath = "/usr/local/bin/brew";

    // Refusing to run an Intel Homebrew that cannot run: on Apple silicon without Rosetta.
    class IntelHomebrewUnavailable : public Error {
    public:
        IntelHomebrewUnavailable();
    };

    // True only on `arm64`, for the tool at "/usr/local/bin/brew" (after removing dot segments)
    // when the Rosetta runtime is absent.
    [[nodiscard]] static bool isIntelHomebrewUnavailable(const URL& executableURL,
                                                         VeltraneArchitecture hostArchitecture,
                                                         bool rosettaRuntimePresent);
};

} // namespace veltrane
