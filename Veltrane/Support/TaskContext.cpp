#include "Veltrane/Support/TaskContext.h"

namespace veltrane {

namespace {

thread_local const TaskContext* installedContext = nullptr;

} // namespace

const TaskContext& TaskContext::current() {
    static const TaskContext empty;
    return installedContext != nullptr ? *installedContext : empty;
}

TaskContextScope::TaskContextScope(TaskContext context)
    : context_(std::move(context))
    , previous_(installedContext) {
    installedContext = &context_;
}

TaskContextScope::~TaskContextScope() {
    installedContext = previous_;
}

} // namespace veltrane
