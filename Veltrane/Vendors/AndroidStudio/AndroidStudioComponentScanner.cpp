#include "Veltrane/Vendors/AndroidStudio/AndroidStudioComponentScanner.h"

namespace veltrane {

std::string androidStudioComponentArchitecture(VeltraneArchitecture architecture) {
    return architecture == VeltraneArchitecture::arm64 ? "aarch64" : "x64";
}

} // namespace veltrane
