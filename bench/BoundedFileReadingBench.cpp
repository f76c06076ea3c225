// Whole-file reads under a limit serve Info.plists, executables searched for a version marker and
// dozens of vendor files. The buffer is sized from the file; the baseline grows one by chunks, as
// the reader once did, and ends with up to twice the file's size reserved (three times while it
// reallocates). "capacity" is the buffer the read leaves behind.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "Veltrane/Services/BoundedFileReading.h"
#include "Veltrane/Support/FileDescriptor.h"
#include "Veltrane/Support/FileIO.h"

namespace {

namespace fs = std::filesystem;
using veltrane::Data;

constexpr std::int64_t limit = std::int64_t{64} << 20;

// The file of `size` bytes for one benchmark, written once per process.
fs::path benchFile(std::int64_t size) {
    const fs::path path =
        fs::temp_directory_path() / ("veltrane-bench-read-" + std::to_string(size));
    if (!fs::exists(path) || static_cast<std::int64_t>(fs::file_size(path)) != size) {
        veltrane::writeFileAtomically(path, std::string(static_cast<std::size_t>(size), 'x'));
    }
    return path;
}

// The baseline: read in chunks of 64 KiB into a buffer that grows as it fills.
Data readByGrowingChunks(const fs::path& path, std::int64_t maximumBytes) {
    const veltrane::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    constexpr std::size_t chunkBytes = 64 * 1024;
    const std::uint64_t wanted = static_cast<std::uint64_t>(maximumBytes) + 1;
    Data bytes;
    while (bytes.size() < wanted) {
        const std::size_t offset = bytes.size();
        const auto chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, wanted - offset));
        bytes.resize(offset + chunk);
        const ssize_t count = ::read(file.get(), bytes.data() + offset, chunk);
        bytes.resize(offset + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count <= 0) {
            break;
        }
    }
    return bytes;
}

template <typename Read>
void run(benchmark::State& state, Read read) {
    const fs::path path = benchFile(state.range(0));
    std::size_t capacity = 0;
    for (auto _ : state) {
        Data bytes = read(path);
        capacity = bytes.capacity();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["capacity"] = static_cast<double>(capacity);
}

void BM_ReadBoundedFileData(benchmark::State& state) {
    run(state, [](const fs::path& path) {
        return veltrane::readBoundedFileData(veltrane::URL::fileURL(path, false), limit);
    });
}

void BM_BaselineGrowingChunks(benchmark::State& state) {
    run(state, [](const fs::path& path) { return readByGrowingChunks(path, limit); });
}

// An Info.plist, a large executable, and one far past the sizes the chunks handle well.
BENCHMARK(BM_ReadBoundedFileData)->Arg(4 << 10)->Arg(1 << 20)->Arg(24 << 20);
BENCHMARK(BM_BaselineGrowingChunks)->Arg(4 << 10)->Arg(1 << 20)->Arg(24 << 20);

} // namespace
