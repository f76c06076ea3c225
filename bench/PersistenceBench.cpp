// Writing a whole inventory into a store file and reading it back, as a full scan does: one unit
// of work that upserts every application record, then one that fetches them all.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

std::vector<veltrane::StoredApplicationRecord> inventory(int generation) {
    const veltrane::Date seenAt = sys_days{2026y / 5 / 1} + seconds{generation};
    std::vector<veltrane::StoredApplicationRecord> records;
    records.reserve(kItemCount);
    for (std::size_t i = 0; i < kItemCount; ++i) {
        veltrane::StoredApplicationRecord record;
        record.id = "org.example.app" + std::to_string(i) + "|/Applications/App " +
                    std::to_string(i) + ".app";
        record.name = "App " + std::to_string(i);
        record.bundleIdentifier = "org.example.app" + std::to_string(i);
        record.path = "/Applications/App " + std::to_string(i) + ".app";
        record.version = "1." + std::to_string(i % 40);
        record.build = std::to_string(100 + i % 900);
        record.source = i % 3 == 0 ? "homebrew" : "sparkle";
        record.updateChannel = "sparkle";
        record.updateStatus = i % 7 == 0 ? "updateAvailable" : "upToDate";
        record.appcastURL = "https://updates.example.org/app" + std::to_string(i) + "/appcast.xml";
        if (i % 7 == 0) {
            record.latestVersion = "2.0";
            record.updateDownloadURL = "https://updates.example.org/app.zip";
            record.fileSize = 48'000'000;
        }
        record.installedVersionMetadataData =
            veltrane::dataFromString(R"({"componentVersionSource":"bundle","version":"1.0"})");
        record.signingStatus = "unsigned";
        record.teamIdentifier = "ABCDE12345";
        record.firstSeenAt = sys_days{2026y / 1 / 1};
        record.lastSeenAt = seenAt;
        record.updatedAt = seenAt;
        record.isInstalled = true;
        records.push_back(std::move(record));
    }
    return records;
}

void BM_UpsertInventoryAndReadBack(benchmark::State& state) {
    TemporaryFolder folder;
    veltrane::ManualMainExecutor executor;
    auto container = veltrane::ModelContainer::openFile(folder.path() / "Veltrane.store", executor);
    int generation = 0;
    for (auto _ : state) {
        // Every round after the first updates existing records through the upsert path.
        auto records = inventory(++generation);
        {
            auto context = container->makeContext();
            for (auto& record : records) {
                context.insert(record);
            }
            context.save();
        }
        auto context = container->makeContext();
        const auto stored = context.fetchAll<veltrane::StoredApplicationRecord>();
        if (stored.size() != kItemCount) {
            state.SkipWithError("The store did not keep one record per id.");
            break;
        }
        benchmark::DoNotOptimize(stored.data());
        executor.runPending();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kItemCount));
}
BENCHMARK(BM_UpsertInventoryAndReadBack)->Unit(benchmark::kMillisecond);

} // namespace
