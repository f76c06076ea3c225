#include "Veltrane/Services/DOSBoxRuntime.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t loadDylib = 0x0C;
constexpr std::uint32_t loadWeakDylib = 0x80000018;
constexpr std::uint32_t segment64 = 0x19;

struct Command {
    std::uint32_t command;
    std::string libraryName; // for library commands; other commands get 16 zero bytes
};

class Writer {
public:
    explicit Writer(bool bigEndian)
        : bigEndian_(bigEndian) {}
    void put(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian_ ? 24 - 8 * i : 8 * i;
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    Bytes bytes;

private:
    bool bigEndian_;
};

Bytes commandBytes(const Command& command, bool bigEndian) {
    Writer writer(bigEndian);
    if (command.libraryName.empty()) {
        writer.put(command.command);
        writer.put(24);
        writer.bytes.resize(24);
        return writer.bytes;
    }
    std::size_t size = 24 + command.libraryName.size() + 1;
    size = (size + 7) / 8 * 8;
    writer.put(command.command);
    writer.put(static_cast<std::uint32_t>(size));
    writer.put(24); // name offset
    writer.put(0);
    writer.put(0);
    writer.put(0);
    writer.bytes.insert(writer.bytes.end(), command.libraryName.begin(), command.libraryName.end());
    writer.bytes.resize(size);
    return writer.bytes;
}

// A 64-bit Mach-O slice with the load commands.
Bytes slice(const std::vector<Command>& commands, bool bigEndian = false) {
    Bytes body;
    for (const auto& command : commands) {
        const Bytes bytes = commandBytes(command, bigEndian);
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    Writer writer(bigEndian);
    writer.put(0xFEEDFACF);
    writer.put(0x0100000C);
    writer.put(0);
    writer.put(2);
    writer.put(static_cast<std::uint32_t>(commands.size()));
    writer.put(static_cast<std::uint32_t>(body.size()));
    writer.put(0);
    writer.put(0);
    writer.bytes.insert(writer.bytes.end(), body.begin(), body.end());
    return writer.bytes;
}

// A universal file (32-bit entries, big-endian or little-endian fields) holding the slices.
Bytes universal(const std::vector<Bytes>& slices, bool bigEndian = true) {
    Writer writer(bigEndian);
    writer.put(0xCAFEBABE);
    writer.put(static_cast<std::uint32_t>(slices.size()));
    std::uint32_t offset = 8 + 20 * static_cast<std::uint32_t>(slices.size());
    for (const auto& s : slices) {
        writer.put(0x0100000C);
        writer.put(0);
        writer.put(offset);
        writer.put(static_cast<std::uint32_t>(s.size()));
        writer.put(0);
        offset += static_cast<std::uint32_t>(s.size());
    }
    for (const auto& s : slices) {
        writer.bytes.insert(writer.bytes.end(), s.begin(), s.end());
    }
    return writer.bytes;
}

const Command sdl2{loadDylib, "@rpath/SDL2.framework/Versions/A/SDL2"};
const Command sdl2Library{loadWeakDylib, "/usr/local/lib/libSDL2-2.0.0.dylib"};
const Command sdl1{loadDylib, "@executable_path/../Frameworks/SDL.framework/SDL"};
const Command system{loadDylib, "/usr/lib/libSystem.B.dylib"};
const Command segment{segment64, ""};

TEST(DOSBoxRuntime, LinkedSDLVersionComesFromTheLibraryCommands) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"framework", slice({segment, system, sdl2}), 2},
        {"library, big-endian", slice({sdl2Library, system}, true), 2},
        {"SDL 1", slice({sdl1}), 1},
        {"both", slice({sdl1, sdl2}), std::nullopt},
        {"none", slice({system, segment}), std::nullopt},
        {"universal agreeing", universal({slice({sdl2}), slice({sdl2Library})}), 2},
        {"universal little-endian fields", universal({slice({sdl2})}, false), 2},
        {"universal disagreeing", universal({slice({sdl2}), slice({sdl1})}), std::nullopt},
        {"universal slice without SDL", universal({slice({sdl2}), slice({system})}), std::nullopt},
        {"33 slices", universal(std::vector<Bytes>(33, slice({sdl2}))), std::nullopt},
        {"32 slices", universal(std::vector<Bytes>(32, slice({sdl2}))), 2},
        {"too short", Bytes(27, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linkedSDLMajorVersion(c.bytes), c.expected) << c.name;
    }
}

TEST(DOSBoxRuntime, AnyMalformedCommandLosesTheVersion) {
    Bytes smallCommand = slice({sdl2, segment});
    smallCommand[32 + commandBytes(sdl2, false).size() + 4] = 4; // the segment's size below 8
    Bytes unterminated = slice({sdl2});
    std::fill(unterminated.begin() + 32 + 24, unterminated.end(), std::uint8_t{'x'});
    Bytes shortDeclared = slice({sdl2, segment});
    shortDeclared[20] -= 8; // commands no longer end exactly at the declared size
    Bytes badNameOffset = slice({sdl2});
    badNameOffset[32 + 8] = 8;
    Bytes notUTF8 = slice({{loadDylib, "libSDL2\xFF"}});
    Bytes sliceOutsideFile = universal({slice({sdl2})});
    sliceOutsideFile[19] = 0xFF; // size beyond the end
    for (const Bytes& bytes :
         {smallCommand, unterminated, shortDeclared, badNameOffset, notUTF8, sliceOutsideFile}) {
        EXPECT_EQ(linkedSDLMajorVersion(bytes), std::nullopt);
    }
    EXPECT_EQ(sdlVersionsLinkedBySlice(slice({}), 0, 32), std::set<int>{});
}

TEST(DOSBoxRuntime, BundleVariantReadsIdentityNamesAndTheExecutable) {
    const testing::Sandbox sandbox;
    const fs::path root = fs::canonical(sandbox.path());
    testing::writeInfoPlist(sandbox, "DOSBox Staging.app/Contents/Info.plist",
                            {{"CFBundleIdentifier", "org.example.DOSBox"},
                             {"CFBundleExecutable", "dosbox"},
                             {"CFBundleShortVersionString", "0.81 OSFree"}});
    sandbox.writeFile("DOSBox Staging.app/Contents/MacOS/dosbox",
                      testing::bytesText(slice({sdl2})));
    EXPECT_EQ(readBundleRuntimeInfo(testing::folderURL(root / "DOSBox Staging.app")),
              (BundleRuntimeInfo{"dosbox", DOSBoxRuntimeVariant{2, true}}));

    // A mention only in the version text is not a DOSBox bundle.
    testing::writeInfoPlist(sandbox, "Other.app/Contents/Info.plist",
                            {{"CFBundleIdentifier", "org.example.other"},
                             {"CFBundleExecutable", "other"},
                             {"CFBundleVersion", "dosbox 1"}});
    EXPECT_EQ(readBundleRuntimeInfo(testing::folderURL(root / "Other.app")),
              (BundleRuntimeInfo{"other", std::nullopt}));
    EXPECT_EQ(readBundleRuntimeInfo(testing::folderURL(root / "Missing.app")), std::nullopt);

    // An executable past 64 MiB, or one leaving the bundle, is not read; "osfree" in the bundle
    // name still counts.
    testing::writeInfoPlist(sandbox, "Big osfree.app/Contents/Info.plist",
                            {{"CFBundleName", "DOSBox-X"}, {"CFBundleExecutable", "dosbox"}});
    const fs::path big = sandbox.writeFile("Big osfree.app/Contents/MacOS/dosbox",
                                           testing::bytesText(slice({sdl2})));
    fs::resize_file(big, dosBoxExecutableReadLimit + 1);
    EXPECT_EQ(readBundleRuntimeInfo(testing::folderURL(root / "Big osfree.app")),
              (BundleRuntimeInfo{"dosbox", DOSBoxRuntimeVariant{std::nullopt, true}}));
    fs::resize_file(root / "Big osfree.app/Contents/MacOS/dosbox", dosBoxExecutableReadLimit);
    EXPECT_EQ(readBundleRuntimeInfo(testing::folderURL(root / "Big osfree.app"))
                  ->dosBoxRuntime->sdlMajorVersion,
              2);
    fs::rename(root / "Big osfree.app/Contents/MacOS/dosbox", root / "dosbox");
    fs::create_symlink(root / "dosbox", root / "Big osfree.app/Contents/MacOS/dosbox");
    EXPECT_EQ(readBundleRuntimeInfo(testing::folderURL(root / "Big osfree.app"))
                  ->dosBoxRuntime->sdlMajorVersion,
              std::nullopt);
}

TEST(DOSBoxRuntime, FileNamesMustSuitTheInstalledVariant) {
    const DOSBoxRuntimeVariant sdl2Plain{2, false};
    EXPECT_FALSE(runtimeVariantMatchesFileName("DOSBox-SDL1.dmg", sdl2Plain));
    EXPECT_TRUE(runtimeVariantMatchesFileName("DOSBox-SDL2.dmg", sdl2Plain));
    EXPECT_TRUE(runtimeVariantMatchesFileName("DOSBox.dmg", sdl2Plain));
    EXPECT_FALSE(runtimeVariantMatchesFileName("DOSBox-osfree-SDL2.dmg", sdl2Plain));

    const DOSBoxRuntimeVariant osfreeUnknown{std::nullopt, true};
    EXPECT_FALSE(runtimeVariantMatchesFileName("DOSBox-SDL2.dmg", osfreeUnknown));
    EXPECT_TRUE(runtimeVariantMatchesFileName("DOSBox-OSFree-SDL1.dmg", osfreeUnknown));
    EXPECT_TRUE(runtimeVariantMatchesFileName("anything.zip", std::nullopt));
    EXPECT_TRUE(runtimeVariantMatchesFileName("", std::nullopt));
}

} // namespace
} // namespace veltrane
