#include "Veltrane/Sources/InventorySource.h"

#include <chrono>

#include "Veltrane/Support/NumberText.h"

namespace veltrane {

std::string formatScanDurationSeconds(double seconds) {
    return formatFixed(seconds, 3);
}

std::string durationSince(const Clock& clock, Date start) {
    const auto elapsed = std::chrono::duration<double>(clock.now() - start);
    return formatScanDurationSeconds(elapsed.count());
}

} // namespace veltrane
