#include "Veltrane/Support/InlineMainExecutor.h"

#include <algorithm>
#include <utility>

namespace veltrane {

InlineMainExecutor::InlineMainExecutor(const Clock& clock)
    : clock_(clock) {}

void InlineMainExecutor::post(Job job) {
    runJob(job);
}

void InlineMainExecutor::postAfter(std::chrono::microseconds delay, Job job) {
    // No stop token reaches a posted job: like a queued one, it runs once it is due.
    (void)clock_.sleep(std::max(delay, std::chrono::microseconds::zero()), std::stop_token{});
    runJob(job);
}

} // namespace veltrane
