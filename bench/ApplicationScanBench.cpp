// A local scan of generated trees of application bundles (500, 2,000 and 8,000 bundles) with the
// inspection caches empty (cold) and filled by an earlier scan (warm), next to a baseline that only
// walks the folders and reads each Info.plist without any further work. The ratio of the cold scan
// to the baseline of the same size is the figure to watch.
//
// Peak memory is measured in a child process per size (this program started again with
// `--peak-memory`), so that no earlier benchmark's heap or tree shows in it: the child reads its
// resident set (VmRSS) once the scanner is built and the high-water mark (VmHWM) after the scan,
// both from /proc/self/status, and the difference divided by the bundle count is the counter.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Support/PropertyList.h"

#include "bench/AllocationCounter.h"

extern char** environ;

namespace {

constexpr int kBundlesPerFolder = 50;
constexpr std::string_view kPeakMemoryFlag = "--peak-memory";

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrane-scan-bench-XXXXXX");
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

void writeBytes(const std::filesystem::path& path, const veltrane::Data& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// An Info.plist of the size applications ship (about 3 KB as XML): identity keys, a feed, and
// document types with their extensions.
veltrane::PropertyListValue::Dictionary infoDictionary(int index) {
    using Value = veltrane::PropertyListValue;
    const std::string name = "Example App " + std::to_string(index);
    Value::Array documentTypes;
    for (int type = 0; type < 6; ++type) {
        documentTypes.push_back(Value::Dictionary{
            {"CFBundleTypeName", "Example Document " + std::to_string(type)},
            {"CFBundleTypeRole", "Editor"},
            {"LSHandlerRank", "Owner"},
            {"CFBundleTypeExtensions",
             Value::Array{"ex" + std::to_string(type), "exd" + std::to_string(type)}},
            {"LSItemContentTypes", Value::Array{"com.example.document" + std::to_string(type)}},
        });
    }
    return {
        {"CFBundleName", name},
        {"CFBundleDisplayName", name},
        {"CFBundleIdentifier", "com.example.app" + std::to_string(index)},
        {"CFBundleShortVersionString", "2." + std::to_string(index % 30) + ".1"},
        {"CFBundleVersion", std::to_string(1000 + index)},
        {"CFBundleExecutable", "Example"},
        {"CFBundlePackageType", "APPL"},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"CFBundleDevelopmentRegion", "en"},
        {"LSMinimumSystemVersion", "12.0"},
        {"LSApplicationCategoryType", "public.app-category.productivity"},
        {"NSHighResolutionCapable", true},
        {"NSHumanReadableCopyright", "Copyright 2024 Example Software. All rights reserved."},
        {"SUFeedURL", "https://updates.example.com/app" + std::to_string(index) + "/appcast.xml"},
        {"SUPublicEDKey", "c2FtcGxlLWtleS1mb3ItYmVuY2htYXJrcy1vbmx5LTAwMDA="},
        {"CFBundleDocumentTypes", documentTypes},
    };
}

// A generated tree of `count` bundles, half with binary and half with XML Info.plist files.
class BundleTree {
public:
    explicit BundleTree(int count)
        : count_(count) {
        for (int index = 0; index < count; ++index) {
            const auto bundle = folder_.path() / "Apps" /
                                ("Group " + std::to_string(index / kBundlesPerFolder)) /
                                ("Example App " + std::to_string(index) + ".app");
            const auto format = index % 2 == 0 ? veltrane::PropertyListFormat::binary
                                               : veltrane::PropertyListFormat::xml;
            writeBytes(bundle / "Contents" / "Info.plist",
                       veltrane::PropertyListValue::serialize(infoDictionary(index), format));
            writeBytes(bundle / "Contents" / "MacOS" / "Example", veltrane::Data(4096, 0x90));
        }
        std::filesystem::create_directories(folder_.path() / "home");
    }

    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] std::filesystem::path apps() const { return folder_.path() / "Apps"; }
    [[nodiscard]] std::filesystem::path home() const { return folder_.path() / "home"; }

private:
    TemporaryFolder folder_;
    int count_;
};

// One tree per size, made on first use and kept for the rest of the run.
const BundleTree& tree(int count) {
    static std::map<int, std::unique_ptr<BundleTree>> trees;
    auto& slot = trees[count];
    if (!slot) {
        slot = std::make_unique<BundleTree>(count);
    }
    return *slot;
}

veltrane::ApplicationScanner makeScanner(const std::filesystem::path& apps,
                                         const std::filesystem::path& home) {
    veltrane::ApplicationScanner scanner;
    scanner.explicitRoots = std::vector<veltrane::URL>{veltrane::URL::fileURL(apps, true)};
    scanner.rootEnvironment = [home] {
        veltrane::ScanRootEnvironment environment;
        environment.home = veltrane::URL::fileURL(home, true);
        return environment;
    };
    return scanner;
}

// The number of accepted applications.
std::size_t scanOnce(const veltrane::ApplicationScanner& scanner) {
    const auto result = scanner.scanLocalApplications({}, {}, {}, {});
    benchmark::DoNotOptimize(result);
    return result.applications.size();
}

// The baseline's whole work: walk the folders, read each bundle's Info.plist. Returns the number
// of bundles found.
int listAndReadInfoPlists(const std::filesystem::path& apps) {
    std::size_t bytes = 0;
    int bundles = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(apps);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->path().extension() == ".app") {
            it.disable_recursion_pending();
            std::ifstream in(it->path() / "Contents" / "Info.plist", std::ios::binary);
            const std::string contents((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            bytes += contents.size();
            ++bundles;
        }
    }
    benchmark::DoNotOptimize(bytes);
    return bundles;
}

void addPerBundleCounters(benchmark::State& state, int count, std::size_t allocations) {
    state.SetItemsProcessed(state.iterations() * count);
    if (state.iterations() > 0) {
        state.counters["allocations_per_bundle"] =
            static_cast<double>(allocations) / static_cast<double>(state.iterations() * count);
    }
}

// One scan inside the timed loop, its allocations added to `allocations`. False (the benchmark
// marked failed) when it did not accept every generated bundle.
bool measuredScan(benchmark::State& state, const veltrane::ApplicationScanner& scanner, int count,
                  std::size_t& allocations) {
    const auto before = bench::allocationCount.load();
    if (scanOnce(scanner) != static_cast<std::size_t>(count)) {
        state.SkipWithError("the scan did not accept every generated bundle");
        return false;
    }
    allocations += bench::allocationCount.load() - before;
    return true;
}

void BM_BaselineListAndReadInfoPlists(benchmark::State& state) {
    const auto& generated = tree(static_cast<int>(state.range(0)));
    std::size_t allocations = 0;
    for (auto _ : state) {
        const auto before = bench::allocationCount.load();
        if (listAndReadInfoPlists(generated.apps()) != generated.count()) {
            state.SkipWithError("the walk did not find every generated bundle");
            break;
        }
        allocations += bench::allocationCount.load() - before;
    }
    addPerBundleCounters(state, generated.count(), allocations);
}

void BM_LocalScanColdCache(benchmark::State& state) {
    const auto& generated = tree(static_cast<int>(state.range(0)));
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new scanner has empty inspection caches.
        const auto scanner = makeScanner(generated.apps(), generated.home());
        state.ResumeTiming();
        if (!measuredScan(state, scanner, generated.count(), allocations)) {
            break;
        }
    }
    addPerBundleCounters(state, generated.count(), allocations);
}

void BM_LocalScanWarmCache(benchmark::State& state) {
    const auto& generated = tree(static_cast<int>(state.range(0)));
    const auto scanner = makeScanner(generated.apps(), generated.home());
    (void)scanOnce(scanner); // fills the caches
    std::size_t allocations = 0;
    for (auto _ : state) {
        if (!measuredScan(state, scanner, generated.count(), allocations)) {
            break;
        }
    }
    addPerBundleCounters(state, generated.count(), allocations);
}

// --- Peak memory, measured in a child process ---

// A "VmRSS:"-style line of /proc/self/status in kilobytes; 0 when absent.
long statusKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

// The child's side: runs one scan (or the baseline) over the given tree and prints
// "<resident kB before> <high-water kB after>".
int runPeakMemoryChild(const std::string& mode, const std::filesystem::path& apps,
                       const std::filesystem::path& home, int count) {
    std::optional<veltrane::ApplicationScanner> scanner;
    if (mode == "scan") {
        scanner.emplace(makeScanner(apps, home));
    }
    const long before = statusKilobytes("VmRSS");
    const bool complete = scanner ? scanOnce(*scanner) == static_cast<std::size_t>(count)
                                  : listAndReadInfoPlists(apps) == count;
    const long peak = statusKilobytes("VmHWM");
    std::printf("%ld %ld\n", before, peak);
    return complete ? 0 : 1;
}

// Starts this program as a child that measures one run; none when the child fails.
std::optional<double> childPeakKilobytes(const std::string& mode, const BundleTree& generated) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<std::string> arguments{
        "/proc/self/exe",          std::string(kPeakMemoryFlag), mode,
        generated.apps().string(), generated.home().string(),    std::to_string(generated.count())};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    long before = 0;
    long peak = 0;
    if (std::sscanf(output.c_str(), "%ld %ld", &before, &peak) != 2) {
        return std::nullopt;
    }
    return static_cast<double>(peak - before);
}

// Peak memory of one cold scan per bundle, next to the baseline's, each in a fresh process.
void BM_LocalScanPeakMemory(benchmark::State& state) {
    const auto& generated = tree(static_cast<int>(state.range(0)));
    std::optional<double> scan;
    std::optional<double> baseline;
    for (auto _ : state) {
        scan = childPeakKilobytes("scan", generated);
        baseline = childPeakKilobytes("baseline", generated);
        if (!scan || !baseline) {
            state.SkipWithError("the measuring child failed");
            break;
        }
    }
    if (scan && baseline) {
        const double bundles = generated.count();
        state.counters["peak_kB_per_bundle"] = *scan / bundles;
        state.counters["Baseline_peak_kB_per_bundle"] = *baseline / bundles;
        state.counters["peak_MB"] = *scan / 1024.0;
        state.counters["item_bytes"] = sizeof(veltrane::AppInventoryItem);
        state.counters["version_metadata_bytes"] = sizeof(veltrane::AppVersionMetadata);
    }
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_BaselineListAndReadInfoPlists)->Apply(sizes);
BENCHMARK(BM_LocalScanColdCache)->Apply(sizes);
BENCHMARK(BM_LocalScanWarmCache)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocalScanPeakMemory)->Apply(sizes)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && argv[1] == kPeakMemoryFlag) {
        return runPeakMemoryChild(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
