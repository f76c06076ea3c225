#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Services/ProcessCommandResult.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

class ProcessCommand;

// Tells a disk-image attach that failed for want of an accepted licence agreement from a broken
// image, so that the caller can attach again with the agreement accepted.
struct DiskImageLicenseAgreement {
    static constexpr std::string_view diskImageToolPath = "/usr/bin/hdiutil";
    static constexpr double imageInfoTimeoutSeconds = 20;
    // Larger image information is not parsed.
    static constexpr std::size_t maximumImageInfoBytes = 524288;

    // Runs a tool (file URL, arguments, time-out in seconds) and gives its result; may throw.
    using CommandOperation = std::function<ProcessCommandResult(
        const URL& executableURL, const std::vector<std::string>& arguments, double timeout)>;

    // True when the failure itself says so; otherwise, for a failure that mentions a licence
    // agreement, an EULA or a cancelled attach, asks the disk-image tool for the image information
    // and reads it. Every failure of that question answers false.
    [[nodiscard]] static bool attachFailureNeedsAgreement(std::int32_t exitStatus,
                                                          std::string_view output,
                                                          const URL& imageURL,
                                                          const CommandOperation& command);

    // Whether "imageinfo -plist" output declares a licence agreement: Properties / "Software
    // License Agreement" must be the Boolean true. Empty, oversized or unreadable input, and any
    // other shape, answer false.
    [[nodiscard]] static bool imageInfoDeclaresAgreement(std::span<const std::uint8_t> imageInfo);

    // The command operation that runs the tool through the runner with the standard output policy.
    [[nodiscard]] static CommandOperation runnerCommandOperation(ProcessCommand& runner,
                                                                 std::stop_token stopToken);
};

} // namespace veltrane
