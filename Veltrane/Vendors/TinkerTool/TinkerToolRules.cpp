#include "Veltrane/Vendors/TinkerTool/TinkerToolRules.h"

namespace veltrane {

bool isTinkerToolPublisherDownload(const URL& /*url*/) {
    return false;
}

} // namespace veltrane
