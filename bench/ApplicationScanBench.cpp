// A local scan of a generated tree of application bundles: bundles per second with the inspection
// caches empty (cold) and filled by an earlier scan (warm), next to a baseline that only walks the
// folders and reads each Info.plist without any further work.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Support/PropertyList.h"

namespace {

constexpr int kBundleCount = 2000;
constexpr int kBundlesPerFolder = 50;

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

// The generated tree, made once per process.
class BundleTree {
public:
    BundleTree() {
        for (int index = 0; index < kBundleCount; ++index) {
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

    [[nodiscard]] std::filesystem::path apps() const { return folder_.path() / "Apps"; }
    [[nodiscard]] std::filesystem::path home() const { return folder_.path() / "home"; }

private:
    TemporaryFolder folder_;
};

const BundleTree& tree() {
    static const BundleTree generated;
    return generated;
}

veltrane::ApplicationScanner makeScanner() {
    veltrane::ApplicationScanner scanner;
    scanner.explicitRoots = std::vector<veltrane::URL>{veltrane::URL::fileURL(tree().apps(), true)};
    scanner.rootEnvironment = [] {
        veltrane::ScanRootEnvironment environment;
        environment.home = veltrane::URL::fileURL(tree().home(), true);
        return environment;
    };
    return scanner;
}

void runScan(benchmark::State& state, const veltrane::ApplicationScanner& scanner) {
    const auto result = scanner.scanLocalApplications({}, {}, {}, {});
    if (result.applications.size() != static_cast<std::size_t>(kBundleCount)) {
        state.SkipWithError("the scan did not accept every generated bundle");
    }
    benchmark::DoNotOptimize(result);
}

void BM_BaselineListAndReadInfoPlists(benchmark::State& state) {
    const auto apps = tree().apps();
    for (auto _ : state) {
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
        if (bundles != kBundleCount) {
            state.SkipWithError("the walk did not find every generated bundle");
        }
    }
    state.SetItemsProcessed(state.iterations() * kBundleCount);
}
BENCHMARK(BM_BaselineListAndReadInfoPlists)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalScanColdCache(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scanner = makeScanner();
        scanner.inspector.caches = veltrane::InspectionCaches{}; // empty caches every time
        state.ResumeTiming();
        runScan(state, scanner);
    }
    state.SetItemsProcessed(state.iterations() * kBundleCount);
}
BENCHMARK(BM_LocalScanColdCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalScanWarmCache(benchmark::State& state) {
    const auto scanner = makeScanner();
    runScan(state, scanner); // fills the caches
    for (auto _ : state) {
        runScan(state, scanner);
    }
    state.SetItemsProcessed(state.iterations() * kBundleCount);
}
BENCHMARK(BM_LocalScanWarmCache)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
