// Writing a whole inventory into a store file and reading it back, as a full scan and a launch
// do: one unit of work that upserts a record per item, then one that restores every item.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Support/ManualMainExecutor.h"

namespace {

using namespace std::chrono;

constexpr std::size_t kItemCount = 5000;

// A private temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("Could not create a temporary folder.");
        }
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<veltrane::AppInventoryItem> inventory() {
    using Item = veltrane::AppInventoryItem;
    std::vector<Item> items;
    items.reserve(kItemCount);
    for (std::size_t i = 0; i < kItemCount; ++i) {
        Item item;
        item.path = "/Applications/App " + std::to_string(i) + ".app";
        item.id = item.path;
        item.name = "App " + std::to_string(i);
        item.bundleIdentifier = "org.example.app" + std::to_string(i);
        item.version = "1." + std::to_string(i % 40);
        item.build = std::to_string(100 + i % 900);
        item.source = i % 3 == 0 ? Item::Source::homebrew : Item::Source::direct;
        item.signingStatus = Item::SigningStatus::unknown;
        item.teamIdentifier = "ABCDE12345";
        item.updateChannel = Item::UpdateChannel::sparkle;
        item.updateStatus =
            i % 7 == 0 ? Item::UpdateStatus::updateAvailable : Item::UpdateStatus::current;
        if (i % 7 == 0) {
            item.latestVersion = "2.0";
        }
        items.push_back(std::move(item));
    }
    return items;
}

void BM_UpsertInventoryAndReadBack(benchmark::State& state) {
    TemporaryFolder folder;
    veltrane::ManualMainExecutor executor;
    auto container = veltrane::ModelContainer::openFile(folder.path() / "Veltrane.store", executor);
    const auto items = inventory();
    int generation = 0;
    for (auto _ : state) {
        // Every round after the first updates existing records through the upsert path.
        const veltrane::Date seenAt = sys_days{2026y / 5 / 1} + seconds{++generation};
        {
            auto context = container->makeContext();
            for (const auto& item : items) {
                auto record = veltrane::makeStoredApplicationRecord(item, seenAt);
                context.insert(record);
            }
            context.save();
        }
        std::vector<veltrane::AppInventoryItem> restored;
        {
            auto context = container->makeContext();
            for (const auto& record : context.fetchAll<veltrane::StoredApplicationRecord>()) {
                restored.push_back(veltrane::inventoryItem(record));
            }
        }
        if (restored.size() != kItemCount) {
            state.SkipWithError("The store did not keep one record per id.");
            break;
        }
        benchmark::DoNotOptimize(restored.data());
        executor.runPending();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kItemCount));
}
BENCHMARK(BM_UpsertInventoryAndReadBack)->Unit(benchmark::kMillisecond);

} // namespace
