#include "Veltrane/Vendors/SourceForge/SourceForgeRules.h"

namespace veltrane {

bool isSourceForgeMirrorDownload(const URL& /*url*/, const URL& /*downloadURL*/,
                                 const std::optional<std::string>& /*expectedSHA256*/) {
    return false;
}

} // namespace veltrane
