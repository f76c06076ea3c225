#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Veltrane/Services/UpdateRunTimingSummary.h"

namespace veltrane {

// Collects the named durations of one update run. Lock-guarded: checks running in parallel may
// record into the same run.
class UpdateRunTimingRecorder {
public:
    using Measurement = UpdateRunTimingSummary::Measurement;

    // Adds one duration to the named measurement (count, total and longest seconds) while the run
    // is running. A negative or non-finite duration, or one recorded after finish(), is ignored.
    void record(const std::string& name, double seconds);
    // Ends the run: later durations are ignored.
    void finish();

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] std::map<std::string, Measurement> measurements() const;

    // The recorder of the update run the calling thread's task works for; null outside one.
    [[nodiscard]] static std::shared_ptr<UpdateRunTimingRecorder> current();
    // The task-context key under which the current recorder is kept.
    static constexpr std::string_view currentContextKey = "UpdateRunTimingRecorder.current";

private:
    mutable std::mutex mutex_;
    bool isRunning_ = true;
    std::map<std::string, Measurement> measurements_;
};

} // namespace veltrane
