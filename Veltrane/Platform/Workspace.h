#pragma once

#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// The desktop's opener of documents and links.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Asks the system to open the URL; false when it refuses or cannot.
    virtual bool open(const URL& url) = 0;
};

// Linux: the macOS settings deep links ("x-apple.systempreferences:") have no counterpart here,
// and no desktop opener is wired into the core yet, so every request is refused truthfully.
class LinuxWorkspace final : public Workspace {
public:
    bool open(const URL& url) override;
};

// For tests: records what was opened and answers `result`.
class FakeWorkspace final : public Workspace {
public:
    bool open(const URL& url) override {
        opened.push_back(url);
        return result;
    }

    bool result = true;
    std::vector<URL> opened;
};

} // namespace veltrane
