#include "Veltrane/Platform/Workspace.h"

namespace veltrane {

bool LinuxWorkspace::open(const URL&) {
    return false;
}

} // namespace veltrane
