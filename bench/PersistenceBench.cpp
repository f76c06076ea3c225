// The inventory's way into and out of a store file, as a full scan and a launch take it: the
// whole-inventory upsert into a write-ahead-logged store (into a new store, and again over the
// records a previous scan left), and the snapshot the inventory view restores at launch.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Persistence/InventoryUpsert.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Persistence/PersistenceSnapshot.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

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

veltrane::URL url(const std::string& text) {
    auto parsed = veltrane::URL::fromString(text);
    if (!parsed) {
        throw std::runtime_error("Bad benchmark URL: " + text);
    }
    return *parsed;
}

// Rows shaped like a scanned inventory: most current, some with an offer and its notes.
std::vector<veltrane::AppInventoryItem> inventory() {
    using Item = veltrane::AppInventoryItem;
    std::vector<Item> items;
    items.reserve(kItemCount);
    for (std::size_t i = 0; i < kItemCount; ++i) {
        const std::string number = std::to_string(i);
        Item item;
        item.path = "/Applications/App " + number + ".app";
        item.id = item.path;
        item.name = "App " + number;
        item.bundleIdentifier = "org.example.app" + number;
        item.version = "1." + std::to_string(i % 40);
        item.build = std::to_string(100 + i % 900);
        item.source = i % 3 == 0 ? Item::Source::homebrew : Item::Source::direct;
        item.signingStatus = Item::SigningStatus::valid;
        item.teamIdentifier = "ABCDE12345";
        item.architectures = {"arm64", "x86_64"};
        item.fileSize = static_cast<std::int64_t>(1'000'000 + i * 1'000);
        item.homepageURL = url("https://example.org/app" + number);
        item.updateChannel = Item::UpdateChannel::sparkle;
        item.appcastURL = url("https://example.org/app" + number + "/appcast.xml");
        item.updateStatus =
            i % 7 == 0 ? Item::UpdateStatus::updateAvailable : Item::UpdateStatus::current;
        if (i % 7 == 0) {
            item.latestVersion = "2.0";
            item.updateDownloadURL = url("https://example.org/app" + number + "/App-2.0.zip");
            item.releaseNotesSummary = "Fixes and improvements for App " + number + ".";
        }
        items.push_back(std::move(item));
    }
    return items;
}

// A store file with write-ahead logging, opened as the application opens it.
struct Store {
    TemporaryFolder folder;
    veltrane::ManualMainExecutor executor;
    std::unique_ptr<veltrane::ModelContainer> container =
        veltrane::ModelContainer::openFile(folder.path() / "Veltrane.store", executor);
    veltrane::PrivateApplicationPolicy privateApplications;

    // One full write of the inventory, in its own unit of work; the installed count.
    int upsert(const std::vector<veltrane::AppInventoryItem>& items, veltrane::Date seenAt) {
        auto context = container->makeContext();
        const int installed = veltrane::upsertInventory(items, seenAt, false, {}, false, {},
                                                        context, privateApplications);
        executor.runPending();
        return installed;
    }
};

veltrane::Date scanTime(int generation) {
    return sys_days{2026y / 5 / 1} + seconds{generation};
}

// The first scan: every record is new.
void BM_UpsertInventoryIntoNewStore(benchmark::State& state) {
    const auto items = inventory();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        if (store->upsert(items, scanTime(1)) != static_cast<int>(kItemCount)) {
            state.SkipWithError("The store did not keep one installed record per item.");
            break;
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kItemCount));
}
BENCHMARK(BM_UpsertInventoryIntoNewStore)->Unit(benchmark::kMillisecond);

// Every later scan: each record exists and is marked seen again.
void BM_UpsertInventoryOverPreviousScan(benchmark::State& state) {
    const auto items = inventory();
    Store store;
    int generation = 0;
    store.upsert(items, scanTime(++generation));
    for (auto _ : state) {
        if (store.upsert(items, scanTime(++generation)) != static_cast<int>(kItemCount)) {
            state.SkipWithError("The store did not keep one installed record per item.");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kItemCount));
}
BENCHMARK(BM_UpsertInventoryOverPreviousScan)->Unit(benchmark::kMillisecond);

// Launch: the stored inventory read back as the inventory view restores it.
void BM_LoadPersistenceSnapshot(benchmark::State& state) {
    Store store;
    store.upsert(inventory(), scanTime(1));
    for (auto _ : state) {
        auto context = store.container->makeContext();
        const auto snapshot = veltrane::loadPersistenceSnapshot(context, store.privateApplications);
        if (snapshot.applications.size() != kItemCount) {
            state.SkipWithError("The snapshot did not restore every stored item.");
            break;
        }
        benchmark::DoNotOptimize(snapshot.applications.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kItemCount));
}
BENCHMARK(BM_LoadPersistenceSnapshot)->Unit(benchmark::kMillisecond);

} // namespace
