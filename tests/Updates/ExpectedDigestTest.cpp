#include "Veltrane/Support/ExpectedDigest.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Services/CompressedTar.h"

namespace veltrane {
namespace {

const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string upperHex = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

TEST(ExpectedDigest, NormalFormIsSixtyFourLowercaseDigitsWithoutPrefix) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {hex, hex},
        {"SHA256:" + upperHex + "\n", hex},
        {"\t ShA256:" + hex + "\xC2\xA0", hex}, // Unicode white space trims too
        {upperHex, hex},
        // Only one prefix is removed, leaving 71 characters.
        {"sha256:sha256:" + hex, std::nullopt},
        {"sha256: " + hex, std::nullopt},
        {hex.substr(1), std::nullopt},
        {hex + "f", std::nullopt},
        {"sha-256:" + hex, std::nullopt},
        {"sha512:" + hex, std::nullopt},
        {hex.substr(0, 32) + " " + hex.substr(33), std::nullopt},
        {hex.substr(1) + "g", std::nullopt},
        // Fullwidth digits could never equal a file's digest: unusable, not a mismatch to be.
        {"\xEF\xBC\x90" + hex.substr(1), std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeSHA256Digest(c.text), c.expected) << c.text.value_or("<none>");
    }
}

TEST(CompressedTar, RecognisesCompressedTarNamesInAnyCase) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"Update.TGZ", true},   {"app.tar.xz", true},  {"x.tbz2", true},   {"app.tar.gz", true},
        {"app.txz", true},      {"app.tar.bz2", true}, {"app.TBZ", true},  {"app.tar", false},
        {"app.7z", false},      {"app.gz", false},     {"app.zip", false}, {"apptgz", false},
        {"app.tgz.zip", false}, {"app.bz2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isCompressedTarArchive(URL::fileURL(std::string("/tmp/") + c.name, false)),
                  c.expected)
            << c.name;
    }
    // The path decides, not the query.
    EXPECT_TRUE(isCompressedTarArchive(*URL::fromString("https://example.com/d/App.Tar.Gz?x=1")));
    EXPECT_FALSE(isCompressedTarArchive(*URL::fromString("https://example.com/d?file=app.tgz")));
}

} // namespace
} // namespace veltrane
