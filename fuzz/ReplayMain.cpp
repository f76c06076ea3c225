// Runs a fuzz harness over saved inputs without libFuzzer, so the ordinary (g++ and sanitized)
// builds replay every corpus and regression file as a test. Arguments are files or folders; a
// folder contributes its regular files (not recursively, names starting with "." skipped), in
// name order so failures reproduce.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& argument) {
    if (!std::filesystem::is_directory(argument)) {
        return {argument};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argument)) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const std::filesystem::path argument(argv[index]);
        if (!std::filesystem::exists(argument)) {
            std::fprintf(stderr, "missing: %s\n", argument.c_str());
            return 2;
        }
        for (const auto& file : inputsOf(argument)) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "unreadable: %s\n", file.c_str());
                return 2;
            }
            std::fprintf(stderr, "replaying %s\n", file.c_str());
            // A copy of exactly the input's size, so reads past its end show under the sanitizer.
            std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
            const std::uint8_t* data = input.empty() ? nullptr : input.data();
            LLVMFuzzerTestOneInput(data, input.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
