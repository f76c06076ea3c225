#pragma once

// Small pieces the update-source pass and enrichment tests share: a log that keeps the debug
// lines, named rows and a provider task that waits for its stop.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Sources/InventorySource.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/OneShot.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane::testing {

// Keeps every debug line of a scanner as "category|message".
class RecordedDebugLines final : public LogSink {
public:
    void write(const LogEntry& entry) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(entry.category + "|" + entry.message);
    }
    [[nodiscard]] std::vector<std::string> lines(std::string_view category) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        const std::string prefix = std::string(category) + "|";
        for (const auto& line : lines_) {
            if (line.starts_with(prefix)) {
                found.push_back(line.substr(prefix.size()));
            }
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An inventory source whose run is a test's function, registered like any other.
class FakeInventorySource final : public InventorySource {
public:
    using Run = std::function<InventorySourceResult(const InventorySourceInputs&, std::stop_token)>;

    FakeInventorySource(std::string name, InventorySourceTiming timing, Run run)
        : name_(std::move(name))
        , timing_(timing)
        , run_(std::move(run)) {}

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] InventorySourceTiming timing() const override { return timing_; }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override {
        return run_(inputs, std::move(stop));
    }

private:
    std::string name_;
    InventorySourceTiming timing_;
    Run run_;
};

// A source that answers `rows`, started with the catalog lookups.
inline std::shared_ptr<const InventorySource>
sourceListing(std::string name, std::vector<AppInventoryItem> rows,
              InventorySourceTiming timing = InventorySourceTiming::afterMerge) {
    return std::make_shared<const FakeInventorySource>(
        std::move(name), timing,
        [rows = std::move(rows)](const InventorySourceInputs&, std::stop_token) {
            return InventorySourceResult{rows, {}, {}};
        });
}

// A source running `run`.
inline std::shared_ptr<const InventorySource>
sourceRunning(std::string name, FakeInventorySource::Run run,
              InventorySourceTiming timing = InventorySourceTiming::afterMerge) {
    return std::make_shared<const FakeInventorySource>(std::move(name), timing, std::move(run));
}

// An application row named `name` with its own id, path and bundle identifier.
inline AppInventoryItem namedApplication(const std::string& name) {
    return makeTestItem([&name](AppInventoryItem& item) {
        item.id = item.path = "/Applications/" + name + ".app";
        item.name = name;
        item.bundleIdentifier = "com.example." + name;
    });
}

// A package row of `kind` whose name is `name`.
inline AppInventoryItem namedPackage(TestPackageKind kind, const std::string& name) {
    auto item = makeTestPackageRow(kind, name);
    item.name = name;
    return item;
}

// The macOS rows the pass leaves to the macOS steps.
inline std::vector<AppInventoryItem> macOSRows() {
    return {makeTestItem([](AppInventoryItem& item) {
                item.id = item.path = "macos";
                item.name = "macOS";
                item.bundleIdentifier = "com.apple.macOS";
            }),
            makeTestItem([](AppInventoryItem& item) {
                item.id = item.path = "/System/Library/CoreServices/Software Update.app";
                item.name = "Software Update";
                item.bundleIdentifier = "com.apple.SoftwareUpdate";
            }),
            makeTestItem([](AppInventoryItem& item) {
                item.id = item.path = "/System/Library/CoreServices/SystemVersion.plist";
                item.name = "System Version";
                item.bundleIdentifier = "com.apple.systemversion";
            })};
}

inline std::vector<std::string> namesOf(const std::vector<AppInventoryItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item.name);
    }
    return names;
}

} // namespace veltrane::testing
