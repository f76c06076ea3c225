#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace veltrane {

class TaskContextScope;

// What a task inherits from the code that started it: its stop token, the scan it works for (log
// entries carry the id), and further values keyed by name. A TaskGroup captures the spawning
// thread's context when a child is spawned and installs it in the child's thread; a thread started
// any other way (detached work) begins with an empty context.
struct TaskContext {
    std::stop_token stopToken;
    std::optional<std::string> scanID;
    // Further inherited values. Keys are chosen by the code that owns each value; store values
    // that are cheap to copy (a shared_ptr to a session rather than the session).
    std::map<std::string, std::any, std::less<>> values;

    template <typename T>
    void setValue(std::string key, T value) {
        values.insert_or_assign(std::move(key), std::any(std::move(value)));
    }
    // The value under `key`, or nullptr when it is absent or of another type.
    template <typename T>
    [[nodiscard]] const T* value(std::string_view key) const {
        const auto found = values.find(key);
        return found == values.end() ? nullptr : std::any_cast<T>(&found->second);
    }

    // The context installed in the calling thread; an empty context when none is.
    [[nodiscard]] static const TaskContext& current();

    // Installs a context in the calling thread for its lifetime (see TaskContextScope).
    using Scope = TaskContextScope;
};

// Installs a context in the calling thread for its lifetime and restores the previous one
// afterwards. Scopes nest and must end in reverse order on the thread that made them.
class TaskContextScope {
public:
    explicit TaskContextScope(TaskContext context);
    ~TaskContextScope();
    TaskContextScope(const TaskContextScope&) = delete;
    TaskContextScope& operator=(const TaskContextScope&) = delete;
    TaskContextScope(TaskContextScope&&) = delete;
    TaskContextScope& operator=(TaskContextScope&&) = delete;

private:
    TaskContext context_;
    const TaskContext* previous_;
};

} // namespace veltrane
