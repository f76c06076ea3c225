#include "Veltrane/Updates/UpdateRunTimingRecorder.h"

#include <algorithm>
#include <cmath>

#include "Veltrane/Support/TaskContext.h"

namespace veltrane {

void UpdateRunTimingRecorder::record(const std::string& name, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (!isRunning_) {
        return;
    }
    Measurement& measurement = measurements_[name];
    measurement.count += 1;
    measurement.totalSeconds += seconds;
    measurement.longestSeconds = std::max(measurement.longestSeconds, seconds);
}

void UpdateRunTimingRecorder::finish() {
    const std::lock_guard lock(mutex_);
    isRunning_ = false;
}

bool UpdateRunTimingRecorder::isRunning() const {
    const std::lock_guard lock(mutex_);
    return isRunning_;
}

std::map<std::string, UpdateRunTimingRecorder::Measurement>
UpdateRunTimingRecorder::measurements() const {
    const std::lock_guard lock(mutex_);
    return measurements_;
}

std::shared_ptr<UpdateRunTimingRecorder> UpdateRunTimingRecorder::current() {
    const auto* recorder =
        TaskContext::current().value<std::shared_ptr<UpdateRunTimingRecorder>>(currentContextKey);
    return recorder != nullptr ? *recorder : nullptr;
}

} // namespace veltrane
