#include "Veltrane/Services/MachOArchitectures.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/Digests.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Labels = std::vector<std::string>;

void appendBigEndian(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendLittleEndian(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift <= 24; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A universal header whose entries carry the CPU types; the rest of each entry is zero.
Bytes universal(std::uint32_t magic, const std::vector<std::uint32_t>& cpuTypes,
                std::size_t entryBytes) {
    Bytes bytes;
    appendBigEndian(bytes, magic);
    appendBigEndian(bytes, static_cast<std::uint32_t>(cpuTypes.size()));
    for (const std::uint32_t cpuType : cpuTypes) {
        appendBigEndian(bytes, cpuType);
        bytes.resize(bytes.size() + entryBytes - 4);
    }
    return bytes;
}

Bytes thin(std::uint32_t magic, std::uint32_t cpuType, bool bigEndian) {
    Bytes bytes;
    (bigEndian ? appendBigEndian : appendLittleEndian)(bytes, magic);
    (bigEndian ? appendBigEndian : appendLittleEndian)(bytes, cpuType);
    bytes.resize(64);
    return bytes;
}

constexpr std::uint32_t x86 = 7;
constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;
constexpr std::uint32_t powerPC = 18;

TEST(MachOArchitectures, LabelsComeFromTheHeaderAlone) {
    struct Case {
        const char* name;
        Bytes header;
        Labels expected;
    };
    const Case cases[] = {
        {"universal Intel and ARM",
         universal(0xCAFEBABE, {x86_64, arm64}, 20),
         {"Apple Silicon", "Intel 64-bit"}},
        {"duplicate slices", universal(0xCAFEBABE, {arm64, arm64}, 20), {"Apple Silicon"}},
        {"PowerPC beside Intel", universal(0xCAFEBABE, {powerPC, x86_64}, 20), {"Intel 64-bit"}},
        {"64-bit entries", universal(0xCAFEBABF, {x86, x86_64}, 32), {"Intel", "Intel 64-bit"}},
        {"universal in the other byte order",
         Bytes{0xBE, 0xBA, 0xFE, 0xCA, 1, 0, 0, 0, 7, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"no entries", universal(0xCAFEBABE, {}, 20), {}},
        {"entry past the bytes read",
         [] {
             Bytes bytes = universal(0xCAFEBABE, {arm64}, 20);
             bytes[7] = 2;
             return bytes;
         }(),
         {}},
        {"thin 32-bit Intel", thin(0xFEEDFACE, x86, false), {"Intel"}},
        {"thin 64-bit ARM", thin(0xFEEDFACF, arm64, false), {"Apple Silicon"}},
        {"thin big-endian", thin(0xFEEDFACF, x86_64, true), {"Intel 64-bit"}},
        {"thin big-endian PowerPC", thin(0xFEEDFACE, powerPC, true), {}},
        {"seven bytes", Bytes{0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0}, {}},
        {"empty", Bytes{}, {}},
        {"script", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(architectureLabelsFromHeader(c.header), c.expected) << c.name;
    }
}

TEST(MachOArchitectures, OnlyTheFirstWindowOfAFileIsRead) {
    const testing::Sandbox sandbox;
    // 2048 entries of 32 bytes do not fit in 65536 bytes, however long the file is.
    Bytes tooMany = universal(0xCAFEBABF, std::vector<std::uint32_t>(2048, arm64), 32);
    tooMany.resize(200000);
    Bytes fits = universal(0xCAFEBABF, std::vector<std::uint32_t>(2047, arm64), 32);
    fits.resize(200000);
    const URL tooManyURL =
        testing::fileURLOf(sandbox.writeFile("too-many", testing::bytesText(tooMany)));
    const URL fitsURL = testing::fileURLOf(sandbox.writeFile("fits", testing::bytesText(fits)));
    EXPECT_EQ(readExecutableArchitectureLabels(tooManyURL), Labels{});
    EXPECT_EQ(readExecutableArchitectureLabels(fitsURL), Labels{"Apple Silicon"});

    // Not Mach-O, but read as a universal header all the same.
    const URL java = testing::fileURLOf(
        sandbox.writeFile("Main.class", testing::bytesText(universal(0xCAFEBABE, {x86}, 20))));
    EXPECT_EQ(readExecutableArchitectureLabels(java), Labels{"Intel"});

    EXPECT_EQ(readExecutableArchitectureLabels(testing::folderURL(sandbox.path())), Labels{});
    EXPECT_EQ(readExecutableArchitectureLabels(testing::fileURLOf(sandbox / "missing")), Labels{});
}

TEST(MachOArchitectures, AnExecutableThatIsNoRegularFileHasNoLabelsAndIsNotWaitedOn) {
    const testing::Sandbox sandbox;
    sandbox.makeDirectory("Pipe.app/Contents/MacOS");
    const auto pipe = testing::makeNamedPipe(sandbox / "Pipe.app/Contents/MacOS/main");
    const URL bundle = testing::folderURL(sandbox / "Pipe.app");
    const PropertyListValue::Dictionary info{{"CFBundleExecutable", "main"}};
    for (const fs::path& path : {pipe, fs::path("/dev/null")}) {
        const bool returned = testing::returnsWithoutWaitingOnPipes({pipe}, [&] {
            EXPECT_EQ(readExecutableArchitectureLabels(testing::fileURLOf(path)), Labels{});
            EXPECT_EQ(readBundleArchitectureLabels(testing::fileURLOf(path), bundle, info),
                      Labels{});
        });
        EXPECT_TRUE(returned) << path;
    }
}

TEST(MachOArchitectures, AReviewedWrapperScriptIsReadThroughItsRealExecutable) {
    const testing::Sandbox sandbox;
    const fs::path root = fs::canonical(sandbox.path());
    const std::string script = "#!/bin/sh\nexec \"$(dirname \"$0\")/sniffnet\" \"$@\"\n";
    sandbox.writeFile("Monitor.app/Contents/MacOS/wrapper.sh", script);
    sandbox.writeFile("Monitor.app/Contents/MacOS/sniffnet",
                      testing::bytesText(thin(0xFEEDFACF, arm64, false)));
    const URL bundle = testing::folderURL(root / "Monitor.app");
    const URL scriptURL = bundle.appendingPathComponent("Contents/MacOS/wrapper.sh");
    const PropertyListValue::Dictionary info{{"CFBundleIdentifier", "org.example.monitor"},
                                             {"CFBundleExecutable", "wrapper.sh"}};
    const ReviewedWrapperScriptPins pins{"org.example.monitor", sha256HexDigest(sha256(script))};

    EXPECT_EQ(readBundleArchitectureLabels(scriptURL, bundle, info, pins), Labels{"Apple Silicon"});
    // Any other script, and any bundle while no reviewed values are configured, has no labels.
    const ReviewedWrapperScriptPins otherDigest{"org.example.monitor", std::string(64, '0')};
    EXPECT_EQ(readBundleArchitectureLabels(scriptURL, bundle, info, otherDigest), Labels{});
    EXPECT_EQ(readBundleArchitectureLabels(scriptURL, bundle, info), Labels{});
}

} // namespace
} // namespace veltrane
