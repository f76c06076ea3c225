#include "Veltrane/Updates/DiskImageLicenseAgreement.h"

#include "Veltrane/Services/ProcessCommand.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/DiskImageAttachError.h"

namespace veltrane {

bool DiskImageLicenseAgreement::attachFailureNeedsAgreement(std::int32_t exitStatus,
                                                            std::string_view output,
                                                            const URL& imageURL,
                                                            const CommandOperation& command) {
    if (classifyDiskImageAttachError(exitStatus, output)) {
        return true;
    }
    if (exitStatus == 0) {
        return false;
    }
    const std::string lowered = text::lowercased(output);
    bool suggestive = false;
    for (const std::string_view phrase :
         {"license agreement", "eula", "attach canceled", "operation canceled"}) {
        suggestive = suggestive || lowered.find(phrase) != std::string::npos;
    }
    if (!suggestive || !command) {
        return false;
    }
    try {
        const ProcessCommandResult result = command(
            URL::fileURL(std::string(diskImageToolPath), false),
            {"imageinfo", "-plist", imageURL.fileSystemPath().string()}, imageInfoTimeoutSeconds);
        if (result.terminationStatus != 0) {
            return false;
        }
        return imageInfoDeclaresAgreement(result.standardOutput);
    } catch (...) {
        return false; // The attach failure stands as reported.
    }
}

bool DiskImageLicenseAgreement::imageInfoDeclaresAgreement(
    std::span<const std::uint8_t> imageInfo) {
    if (imageInfo.empty() || imageInfo.size() > maximumImageInfoBytes) {
        return false;
    }
    try {
        const PropertyListValue root = PropertyListValue::parse(imageInfo);
        const PropertyListValue* properties = root.find("Properties");
        if (properties == nullptr || !properties->isDictionary()) {
            return false;
        }
        const PropertyListValue* agreement = properties->find("Software License Agreement");
        return agreement != nullptr && agreement->asBoolean().value_or(false);
    } catch (const std::exception&) {
        return false;
    }
}

DiskImageLicenseAgreement::CommandOperation
DiskImageLicenseAgreement::runnerCommandOperation(ProcessCommand& runner,
                                                  std::stop_token stopToken) {
    return [&runner, stopToken](const URL& executableURL, const std::vector<std::string>& arguments,
                                double timeout) {
        ProcessCommandRequest request(executableURL, arguments);
        request.timeout = timeout;
        return runner.run(request, stopToken);
    };
}

} // namespace veltrane
