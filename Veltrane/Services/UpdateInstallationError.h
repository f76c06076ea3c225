#pragma once

#include <string_view>

#include "Veltrane/Support/Error.h"

namespace veltrane {

// Why an install route installed nothing (or only part). Only the cases without payload exist so
// far; the cases that carry expected and found values come with the install routes that raise
// them.
class UpdateInstallationError : public Error {
public:
    enum class Kind {
        incompatibleUpdateRequirements,
        selfUpdateRequiresDedicatedUpdater,
        sparkleUpdaterHandoffRequired,
        assistedInstallRequired,
        missingDownloadedUpdate,
        publisherVerificationUnavailable,
        noApplicationFound,
        selectedPackageArchitectureUnverifiable,
        missingExpectedTeamIdentifier,
        untrustedReplacementSignature,
        replacementNotNotarized,
        targetLocationRequiresAdministrator,
        targetApplicationRunning,
    };

    explicit UpdateInstallationError(Kind kind);

    [[nodiscard]] Kind kind() const { return kind_; }

    friend bool operator==(const UpdateInstallationError& a, const UpdateInstallationError& b) {
        return a.kind_ == b.kind_;
    }

private:
    Kind kind_;
};

// The case name, as logs show it ("untrustedReplacementSignature").
[[nodiscard]] std::string_view caseName(UpdateInstallationError::Kind kind);

} // namespace veltrane
