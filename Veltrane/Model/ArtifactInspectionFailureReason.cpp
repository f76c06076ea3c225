#include "Veltrane/Model/ArtifactInspectionFailureReason.h"

#include <stdexcept>

#include "Veltrane/Support/Localization.h"

namespace veltrane {

std::string message(ArtifactInspectionFailureReason reason) {
    switch (reason) {
    case ArtifactInspectionFailureReason::incompleteInspection:
        return localized("Veltrane could not finish checking every part of this update. The file "
                         "was discarded without installing it. Try downloading again; if it still "
                         "fails, use Submit Issue.");
    case ArtifactInspectionFailureReason::malformedArchive:
        return localized("The downloaded package has an invalid archive structure. Veltrane "
                         "discarded it without installing it. Try downloading again; if it still "
                         "fails, use Submit Issue.");
    case ArtifactInspectionFailureReason::inspectionLimitExceeded:
        return localized("This update exceeds Veltrane's safe inspection limits. The file was "
                         "discarded without installing it. Use Submit Issue so this installer can "
                         "be reviewed.");
    case ArtifactInspectionFailureReason::ambiguousPayload:
        return localized("Veltrane could not identify an unambiguous, valid application payload in "
                         "this update. The file was discarded without installing it. Use Submit "
                         "Issue so this installer can be reviewed.");
    case ArtifactInspectionFailureReason::missingVerifiedPayload:
        return localized("Veltrane could not verify the expected application and CPU support in "
                         "this package. The file was discarded without installing it. Use Submit "
                         "Issue so this installer can be reviewed.");
    case ArtifactInspectionFailureReason::inspectionFailed:
        return localized("The package inspection could not complete. Veltrane discarded the file "
                         "without installing it. Try downloading again; if it still fails, use "
                         "Submit Issue.");
    case ArtifactInspectionFailureReason::noCompatibleCandidate:
        return localized("No authorized download candidate is available for this update and this "
                         "Mac. Check for Updates again; if it still fails, use Submit Issue. No "
                         "file was downloaded or installed.");
    }
    throw std::invalid_argument("not an artifact inspection failure reason");
}

std::string diagnosticCode(ArtifactInspectionFailureReason reason) {
    std::string code(artifactInspectionDiagnosticCodePrefix);
    code += toRawValue(reason);
    return code;
}

} // namespace veltrane
