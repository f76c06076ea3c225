#include "Veltrane/Services/PublisherZIPMetadata.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Veltrane/Support/LittleEndian.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Zip = PublisherZIPMetadata;

Data bytesOf(std::string_view text) {
    return Data(text.begin(), text.end());
}

void putLE(Data& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void patchLE(Data& bytes, std::size_t position, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[position + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

Data rawDeflate(const Data& input) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    Data output(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

// One member as the test wants it written; the overrides let a test lie in the central directory.
struct Member {
    std::string name;
    Data contents;
    int method = 8;
    std::uint16_t flags = 0;
    std::uint32_t externalAttributes = 0100644U << 16;
    std::optional<std::uint32_t> crc{};
    std::optional<std::uint32_t> uncompressedSize{};
    std::string centralComment{};
    std::optional<int> localMethod{};
    std::optional<std::uint16_t> localFlags{};
};

struct BuiltArchive {
    Data bytes;
    std::vector<std::size_t> localOffsets;
    std::vector<std::size_t> centralOffsets;
    std::size_t directoryOffset = 0;
    std::size_t endRecordOffset = 0;
};

BuiltArchive buildZip(const std::vector<Member>& members, std::string_view comment = {},
                      std::size_t prefixLength = 0) {
    BuiltArchive archive;
    archive.bytes.assign(prefixLength, 0x5A);
    Data directory;
    for (const auto& member : members) {
        const Data stored = member.method == 8 ? rawDeflate(member.contents) : member.contents;
        const auto crc = member.crc.value_or(static_cast<std::uint32_t>(
            crc32(0L, member.contents.data(), static_cast<uInt>(member.contents.size()))));
        const auto uncompressed =
            member.uncompressedSize.value_or(static_cast<std::uint32_t>(member.contents.size()));
        const std::size_t localOffset = archive.bytes.size() - prefixLength; // as first written
        archive.localOffsets.push_back(archive.bytes.size());
        Data& out = archive.bytes;
        putLE(out, 0x04034B50, 4);
        putLE(out, 20, 2);
        putLE(out, member.localFlags.value_or(member.flags), 2);
        putLE(out, static_cast<std::uint64_t>(member.localMethod.value_or(member.method)), 2);
        putLE(out, 0, 4); // time, date
        putLE(out, 0, 4); // CRC left for the central directory
        putLE(out, 0, 4);
        putLE(out, 0, 4);
        putLE(out, member.name.size(), 2);
        putLE(out, 0, 2);
        out.insert(out.end(), member.name.begin(), member.name.end());
        out.insert(out.end(), stored.begin(), stored.end());

        archive.centralOffsets.push_back(directory.size());
        putLE(directory, 0x02014B50, 4);
        putLE(directory, 0x031E, 2);
        putLE(directory, 20, 2);
        putLE(directory, member.flags, 2);
        putLE(directory, static_cast<std::uint64_t>(member.method), 2);
        putLE(directory, 0, 4);
        putLE(directory, crc, 4);
        putLE(directory, stored.size(), 4);
        putLE(directory, uncompressed, 4);
        putLE(directory, member.name.size(), 2);
        putLE(directory, 0, 2);
        putLE(directory, member.centralComment.size(), 2);
        putLE(directory, 0, 2);
        putLE(directory, 0, 2);
        putLE(directory, member.externalAttributes, 4);
        putLE(directory, localOffset, 4);
        directory.insert(directory.end(), member.name.begin(), member.name.end());
        directory.insert(directory.end(), member.centralComment.begin(),
                         member.centralComment.end());
    }
    archive.directoryOffset = archive.bytes.size();
    for (auto& offset : archive.centralOffsets) {
        offset += archive.directoryOffset;
    }
    archive.bytes.insert(archive.bytes.end(), directory.begin(), directory.end());
    archive.endRecordOffset = archive.bytes.size();
    putLE(archive.bytes, 0x06054B50, 4);
    putLE(archive.bytes, 0, 2);
    putLE(archive.bytes, 0, 2);
    putLE(archive.bytes, members.size(), 2);
    putLE(archive.bytes, members.size(), 2);
    putLE(archive.bytes, directory.size(), 4);
    putLE(archive.bytes, archive.directoryOffset - prefixLength, 4);
    putLE(archive.bytes, comment.size(), 2);
    archive.bytes.insert(archive.bytes.end(), comment.begin(), comment.end());
    return archive;
}

const URL archiveURL = *URL::fromString("https://downloads.example.com/App.zip");

// Serves byte ranges of an archive held in memory as a well-behaved server would, and records the
// requests. `adjust` may spoil an answer before it is returned.
struct FakeRangeServer {
    Data archive;
    std::optional<std::string> etag = "\"v1\"";
    std::optional<std::string> lastModified{};
    std::vector<HTTPRequest> requests{};
    std::function<void(std::size_t requestIndex, Zip::LoadedRange&)> adjust{};

    Zip::RangeLoader loader() {
        return [this](const HTTPRequest& request, std::int64_t) {
            requests.push_back(request);
            const std::string range = request.value("Range").value().substr(6);
            const auto dash = range.find('-');
            const auto total = static_cast<std::int64_t>(archive.size());
            std::int64_t start = 0;
            std::int64_t end = total - 1;
            if (dash == 0) {
                start = std::max<std::int64_t>(0, total - std::stoll(range.substr(1)));
            } else {
                start = std::stoll(range.substr(0, dash));
                end = std::min<std::int64_t>(std::stoll(range.substr(dash + 1)), total - 1);
            }
            Zip::LoadedRange answer;
            answer.body.assign(archive.begin() + start, archive.begin() + end + 1);
            answer.response.statusCode = 206;
            answer.response.url = archiveURL;
            answer.response.headers.push_back({"Content-Range", "bytes " + std::to_string(start) +
                                                                    "-" + std::to_string(end) +
                                                                    "/" + std::to_string(total)});
            if (etag) {
                answer.response.headers.push_back({"ETag", *etag});
            }
            if (lastModified) {
                answer.response.headers.push_back({"Last-Modified", *lastModified});
            }
            if (adjust) {
                adjust(requests.size() - 1, answer);
            }
            return answer;
        };
    }

    Data read(std::string_view name) { return Zip::readMember(name, archiveURL, loader()); }
};

bool refusedAsUnparsable(const std::function<void()>& body) {
    try {
        body();
    } catch (const URLError& error) {
        return error.code() == URLError::Code::cannotParseResponse;
    }
    return false;
}

const Data infoPlist = bytesOf(std::string(3000, 'p') + "<plist>CFBundleVersion 1234</plist>");

TEST(LittleEndian, ReadsLeastSignificantByteFirstAndIgnoresBytesPastTheEighth) {
    const Data bytes = {0x50, 0x4B, 0x05, 0x06, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(readLittleEndianUnsigned(0, 4, bytes), 0x06054B50U);
    EXPECT_EQ(readLittleEndianUnsigned(4, 2, bytes), 0x0201U);
    EXPECT_EQ(readLittleEndianUnsigned(3, 0, bytes), 0U);
    EXPECT_EQ(readLittleEndianUnsigned(4, 9, bytes), 0x0807060504030201ULL);
}

TEST(PublisherZIPMetadata, ReadsADeflatedOrStoredMemberWithFourValidatedRequests) {
    for (const int method : {8, 0}) {
        SCOPED_TRACE(method);
        FakeRangeServer server;
        server.archive =
            buildZip(
                {{.name = "App.app/Contents/Resources/x", .contents = bytesOf("x")},
                 {.name = "App.app/Contents/Info.plist", .contents = infoPlist, .method = method}},
                "a comment")
                .bytes;
        EXPECT_EQ(server.read("App.app/Contents/Info.plist"), infoPlist);

        ASSERT_EQ(server.requests.size(), 4U);
        const HTTPRequest& first = server.requests[0];
        EXPECT_EQ(first.value("Range"), "bytes=-65557");
        EXPECT_EQ(first.value("Accept-Encoding"), "identity");
        EXPECT_EQ(first.value("Cache-Control"), "no-cache");
        EXPECT_EQ(first.value("If-Match"), std::nullopt);
        EXPECT_EQ(first.value("If-Unmodified-Since"), std::nullopt);
        EXPECT_EQ(first.timeoutSeconds, 8.0);
        EXPECT_EQ(first.cachePolicy, URLRequestCachePolicy::reloadIgnoringLocalAndRemoteCacheData);
        for (std::size_t index = 1; index < 4; ++index) {
            EXPECT_EQ(server.requests[index].value("If-Match"), "\"v1\"");
            EXPECT_EQ(server.requests[index].value("If-Unmodified-Since"), std::nullopt);
        }
    }
}

TEST(PublisherZIPMetadata, ValidatesLaterRequestsByLastModifiedWithoutAnEntityTag) {
    FakeRangeServer server;
    server.archive = buildZip({{.name = "Info.plist", .contents = infoPlist}}).bytes;
    server.etag = "W/\"weak\""; // a weak tag counts as none
    server.lastModified = "Tue, 02 Jan 2024 03:04:05 GMT";
    EXPECT_EQ(server.read("Info.plist"), infoPlist);
    ASSERT_EQ(server.requests.size(), 4U);
    EXPECT_EQ(server.requests[2].value("If-Unmodified-Since"), "Tue, 02 Jan 2024 03:04:05 GMT");
    EXPECT_EQ(server.requests[2].value("If-Match"), std::nullopt);
}

TEST(PublisherZIPMetadata, MatchesNamesUpToCanonicalEquivalence) {
    const std::string composed = "R\xC3\xA9sum\xC3\xA9.txt";     // é as one code point
    const std::string decomposed = "Re\xCC\x81sume\xCC\x81.txt"; // e + combining acute
    const std::string kelvin = "\xE2\x84\xAA.txt";               // KELVIN SIGN
    FakeRangeServer server;
    server.archive = buildZip({{.name = decomposed, .contents = bytesOf("one")},
                               {.name = kelvin, .contents = bytesOf("two")},
                               {.name = "bad\xFF.txt", .contents = bytesOf("three")}})
                         .bytes;
    EXPECT_EQ(server.read(composed), bytesOf("one"));
    EXPECT_EQ(server.read("K.txt"), bytesOf("two"));
    EXPECT_TRUE(refusedAsUnparsable([&] { (void)server.read("k.txt"); }));
    // A name that is not UTF-8 never matches, not even its own bytes.
    EXPECT_TRUE(refusedAsUnparsable([&] { (void)server.read("bad\xFF.txt"); }));
}

TEST(PublisherZIPMetadata, RefusesInconsistentOrOversizedArchives) {
    const Data big(65'536, 'b');
    struct Case {
        const char* label;
        std::function<BuiltArchive()> build;
        std::function<void(BuiltArchive&)> spoil = [](BuiltArchive&) {};
        std::string wanted = "Info.plist";
    };
    const Member plain{.name = "Info.plist", .contents = infoPlist};
    const auto with = [&](std::function<void(Member&)> change) {
        return [plain, change] {
            Member member = plain;
            change(member);
            return buildZip({member});
        };
    };
    const std::vector<Case> cases = {
        {"wrong CRC", with([](Member& m) { m.crc = 1234; })},
        {"deflate yields fewer bytes than declared", with([](Member& m) {
             m.uncompressedSize = static_cast<std::uint32_t>(m.contents.size() + 1);
         })},
        {"deflate yields more bytes than declared", with([](Member& m) {
             m.uncompressedSize = static_cast<std::uint32_t>(m.contents.size() - 1);
         })},
        {"stored sizes disagree", with([](Member& m) {
             m.method = 0;
             m.uncompressedSize = 10;
         })},
        {"unknown method", with([](Member& m) {
             m.method = 12;
             m.localMethod = 12;
         })},
        {"encrypted", with([](Member& m) { m.flags = 1; })},
        {"symbolic link", with([](Member& m) { m.externalAttributes = 0120755U << 16; })},
        {"empty member", with([](Member& m) {
             m.contents.clear();
             m.method = 0;
         })},
        {"member past 64 KiB", with([](Member& m) {
             m.contents = Data(65'537, 'c');
             m.method = 0;
         })},
        {"local flags differ", with([](Member& m) { m.localFlags = 8; })},
        {"local method differs", with([](Member& m) { m.localMethod = 0; })},
        {"missing member", [] { return buildZip({{.name = "Other", .contents = bytesOf("x")}}); }},
        {"duplicate member",
         [plain] {
             return buildZip({plain, plain});
         }},
        {"duplicate under two canonical forms",
         [] {
             return buildZip({{.name = "\xC3\xA9", .contents = bytesOf("a")},
                              {.name = "e\xCC\x81", .contents = bytesOf("b")}});
         },
         [](BuiltArchive&) {}, "\xC3\xA9"},
        {"comment holding the end signature",
         [plain] { return buildZip({plain}, std::string("PK\x05\x06 tail", 9)); }},
        {"bytes prepended without adjusting offsets",
         [plain] { return buildZip({plain}, {}, 100); }},
        {"directory with bytes left over",
         [plain] {
             return buildZip({plain, {.name = "b", .contents = bytesOf("b")}});
         },
         [](BuiltArchive& a) { // declare one entry fewer than the directory holds
             patchLE(a.bytes, a.endRecordOffset + 8, 1, 2);
             patchLE(a.bytes, a.endRecordOffset + 10, 1, 2);
         }},
        {"truncated central directory", [plain] { return buildZip({plain}); },
         [](BuiltArchive& a) { // the end record claims a longer directory than there is
             patchLE(a.bytes, a.endRecordOffset + 12, a.endRecordOffset - a.directoryOffset + 10,
                     4);
         }},
        {"50,000 entries declared", [plain] { return buildZip({plain}); },
         [](BuiltArchive& a) {
             patchLE(a.bytes, a.endRecordOffset + 8, 50'000, 2);
             patchLE(a.bytes, a.endRecordOffset + 10, 50'000, 2);
         }},
        {"ZIP64 markers", [plain] { return buildZip({plain}); },
         [](BuiltArchive& a) {
             patchLE(a.bytes, a.endRecordOffset + 8, 0xFFFF, 2);
             patchLE(a.bytes, a.endRecordOffset + 10, 0xFFFF, 2);
             patchLE(a.bytes, a.endRecordOffset + 16, 0xFFFFFFFF, 4);
         }},
        {"second disk", [plain] { return buildZip({plain}); },
         [](BuiltArchive& a) { patchLE(a.bytes, a.endRecordOffset + 4, 1, 2); }},
        {"local header offset inside the directory", [plain] { return buildZip({plain}); },
         [](BuiltArchive& a) {
             patchLE(a.bytes, a.centralOffsets[0] + 42, a.directoryOffset - 20, 4);
         }},
        {"compressed size understated so data overlaps the next entry",
         [plain] {
             return buildZip({plain, {.name = "next", .contents = bytesOf("n"), .method = 0}});
         },
         [](BuiltArchive& a) { // the member would run into the directory
             const auto size = readLittleEndianUnsigned(a.centralOffsets[0] + 20, 4, a.bytes);
             patchLE(a.bytes, a.centralOffsets[0] + 20, size + 200, 4);
         }},
        {"central directory signature missing", [plain] { return buildZip({plain}); },
         [](BuiltArchive& a) { a.bytes[a.centralOffsets[0]] = 'Q'; }},
        {"local header signature missing", [plain] { return buildZip({plain}); },
         [](BuiltArchive& a) { a.bytes[a.localOffsets[0]] = 'Q'; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        BuiltArchive archive = testCase.build();
        testCase.spoil(archive);
        FakeRangeServer server;
        server.archive = archive.bytes;
        EXPECT_TRUE(refusedAsUnparsable([&] { (void)server.read(testCase.wanted); }));
    }

    // The largest member still passes.
    FakeRangeServer server;
    server.archive = buildZip({{.name = "Info.plist", .contents = big, .method = 0}}).bytes;
    EXPECT_EQ(server.read("Info.plist"), big);
}

TEST(PublisherZIPMetadata, AcceptsACentralDirectoryOfExactlyTwoMebibytes) {
    // Padding entries with long comments fill the directory to the limit, then one byte more.
    for (const std::size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        std::vector<Member> members = {{.name = "Info.plist", .contents = infoPlist}};
        std::size_t directory = 46 + members[0].name.size();
        while (directory < 2'097'152 + extra) {
            const std::size_t remaining = 2'097'152 + extra - directory;
            const std::size_t comment = std::min<std::size_t>(65'535, remaining - 47);
            members.push_back({.name = "p",
                               .contents = bytesOf("p"),
                               .method = 0,
                               .centralComment = std::string(comment, 'c')});
            directory += 47 + comment;
        }
        ASSERT_EQ(directory, 2'097'152 + extra);
        FakeRangeServer server;
        server.archive = buildZip(members).bytes;
        if (extra == 0) {
            EXPECT_EQ(server.read("Info.plist"), infoPlist);
        } else {
            EXPECT_TRUE(refusedAsUnparsable([&] { (void)server.read("Info.plist"); }));
        }
    }
}

TEST(PublisherZIPMetadata, RefusesAnswersThatChangeTheArchiveBetweenRequests) {
    const Data archive = buildZip({{.name = "Info.plist", .contents = infoPlist}}).bytes;
    const std::vector<std::pair<const char*, std::function<void(std::size_t, Zip::LoadedRange&)>>>
        spoilers = {{"entity tag changes",
                     [](std::size_t index, Zip::LoadedRange& r) {
                         if (index == 2) {
                             r.response.headers[1].value = "\"v2\"";
                         }
                     }},
                    {"a Last-Modified value appears",
                     [](std::size_t index, Zip::LoadedRange& r) {
                         if (index == 1) {
                             r.response.headers.push_back({"Last-Modified", "Mon, 01 Jan 2024"});
                         }
                     }},
                    {"the total changes",
                     [&](std::size_t index, Zip::LoadedRange& r) {
                         if (index == 3) {
                             r.response.headers[0].value +=
                                 "0"; // ".../N" becomes ".../N0", a larger archive
                         }
                     }},
                    {"a 412 answer handed back", [](std::size_t index, Zip::LoadedRange& r) {
                         if (index == 1) {
                             r.response.statusCode = 412;
                         }
                     }}};
    for (const auto& [label, spoil] : spoilers) {
        SCOPED_TRACE(label);
        FakeRangeServer server;
        server.archive = archive;
        server.adjust = spoil;
        EXPECT_TRUE(refusedAsUnparsable([&] { (void)server.read("Info.plist"); }));
    }

    // A Last-Modified value that the first answer had and a later one drops.
    FakeRangeServer dropping;
    dropping.archive = archive;
    dropping.lastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
    dropping.adjust = [](std::size_t index, Zip::LoadedRange& r) {
        if (index == 2) {
            r.response.headers.pop_back();
        }
    };
    EXPECT_TRUE(refusedAsUnparsable([&] { (void)dropping.read("Info.plist"); }));
}

TEST(PublisherZIPMetadata, PassesLoaderErrorsAndCancellationThroughUnchanged) {
    const Zip::RangeLoader failing = [](const HTTPRequest&, std::int64_t) -> Zip::LoadedRange {
        throw URLError(URLError::Code::timedOut);
    };
    try {
        (void)Zip::readMember("Info.plist", archiveURL, failing);
        ADD_FAILURE() << "no error";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
    }

    std::stop_source stop;
    stop.request_stop();
    bool called = false;
    const Zip::RangeLoader recording = [&](const HTTPRequest&, std::int64_t) {
        called = true;
        return Zip::LoadedRange{};
    };
    EXPECT_THROW((void)Zip::readMember("Info.plist", archiveURL, recording, stop.get_token()),
                 CancellationError);
    EXPECT_FALSE(called);
}

// --- The validated byte-range fetch on its own ---

struct FetchCase {
    const char* label;
    int status = 206;
    std::optional<std::string> url = "https://downloads.example.com/App.zip";
    std::optional<std::string> contentRange = "bytes 0-9/100";
    std::size_t bodyLength = 10;
    std::optional<std::string> etag = "\"abc\"";
    std::optional<std::string> modified{};
    bool accepted = false;
};

Zip::RangeLoader answering(const FetchCase& c) {
    return [c](const HTTPRequest&, std::int64_t) {
        Zip::LoadedRange answer;
        answer.body = Data(c.bodyLength, 'z');
        answer.response.statusCode = c.status;
        if (c.url) {
            answer.response.url = *URL::fromString(*c.url);
        }
        if (c.contentRange) {
            answer.response.headers.push_back({"content-range", *c.contentRange});
        }
        if (c.etag) {
            answer.response.headers.push_back({"etag", *c.etag});
        }
        if (c.modified) {
            answer.response.headers.push_back({"last-modified", *c.modified});
        }
        return answer;
    };
}

TEST(PublisherZIPMetadataFetchPart, AcceptsOnlyExactPartialAnswers) {
    const std::vector<FetchCase> cases = {
        {.label = "exact 10 bytes of 100", .accepted = true},
        {.label = "9-byte body for 10 bytes", .bodyLength = 9},
        {.label = "body past the maximum length", .status = 200, .bodyLength = 11},
        {.label = "200 from a server that ignored the range", .status = 200},
        {.label = "no URL", .url = std::nullopt},
        {.label = "redirected", .url = "https://mirror.example.com/App.zip"},
        {.label = "no Content-Range", .contentRange = std::nullopt},
        {.label = "unsatisfied form", .contentRange = "bytes */100", .bodyLength = 10},
        {.label = "plus signs accepted", .contentRange = "bytes +0-+9/+100", .accepted = true},
        {.label = "unit without space", .contentRange = "bytes=0-9/100"},
        {.label = "two numbers", .contentRange = "bytes 0-9"},
        {.label = "end before start", .contentRange = "bytes 9-0/100"},
        {.label = "end at total", .contentRange = "bytes 90-100/100", .bodyLength = 11},
        {.label = "largest total", .contentRange = "bytes 0-9/536870912", .accepted = true},
        {.label = "total past the limit", .contentRange = "bytes 0-9/536870913"},
        {.label = "neither validator", .etag = std::nullopt},
        {.label = "weak tag only", .etag = "W/\"abc\""},
        {.label = "weak tag and Last-Modified",
         .etag = "W/\"abc\"",
         .modified = "Mon, 01 Jan 2024 00:00:00 GMT",
         .accepted = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto fetch = [&] {
            return Zip::fetchPart("0-9", archiveURL, 10, std::nullopt, answering(c));
        };
        if (c.accepted) {
            const Zip::Part part = fetch();
            EXPECT_EQ(part.data.size(), 10U);
            EXPECT_EQ(part.start, 0);
            EXPECT_EQ(part.end, 9);
            EXPECT_EQ(part.etag, c.etag && c.etag->starts_with('"') ? c.etag : std::nullopt);
        } else {
            EXPECT_TRUE(refusedAsUnparsable([&] { (void)fetch(); }));
        }
    }
}

TEST(PublisherZIPMetadataFetchPart, ComparesWithTheValidatorExactly) {
    const Zip::Part validator{.data = Data(1, 'a'),
                              .start = 99,
                              .end = 99,
                              .total = 100,
                              .etag = "\"abc\"",
                              .modified = std::nullopt};
    const auto fetchWith = [&](FetchCase c) {
        return Zip::fetchPart("0-9", archiveURL, 10, validator, answering(c));
    };
    EXPECT_EQ(fetchWith({.label = "same"}).total, 100);
    EXPECT_TRUE(refusedAsUnparsable([&] { (void)fetchWith({.label = "", .etag = "\"ABC\""}); }));
    EXPECT_TRUE(refusedAsUnparsable(
        [&] { (void)fetchWith({.label = "", .contentRange = "bytes 0-9/101"}); }));
    EXPECT_TRUE(refusedAsUnparsable(
        [&] { (void)fetchWith({.label = "", .modified = "Mon, 01 Jan 2024 00:00:00 GMT"}); }));
}

// --- Local archives ---

void writeFile(const std::filesystem::path& path, const Data& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(PublisherZIPMetadataLocal, ReadsAMemberOfAFileOnDisk) {
    testing::Sandbox sandbox;
    const auto jar = sandbox / "plugin.jar";
    const Data descriptor = bytesOf("<idea-plugin><id>x</id></idea-plugin>");
    writeFile(jar, buildZip({{.name = "META-INF/plugin.xml", .contents = descriptor}}).bytes);
    EXPECT_EQ(Zip::readLocalArchiveMember("META-INF/plugin.xml", URL::fileURL(jar, false)),
              descriptor);
    // A path with "." and ".." segments is standardized first.
    const URL dotted = *URL::fromString(URL::fileURL(sandbox.path(), true).absoluteString() +
                                        "./sub/../plugin.jar");
    EXPECT_EQ(Zip::readLocalArchiveMember("META-INF/plugin.xml", dotted), descriptor);
}

TEST(PublisherZIPMetadataLocal, RefusesLinksOddFilesAndSizesPastTheLimits) {
    testing::Sandbox sandbox;
    const auto jar = sandbox / "real" / "plugin.jar";
    std::filesystem::create_directories(jar.parent_path());
    writeFile(jar, buildZip({{.name = "META-INF/plugin.xml", .contents = bytesOf("x")}}).bytes);
    std::filesystem::create_symlink(jar, sandbox / "link.jar");
    std::filesystem::create_directory_symlink(jar.parent_path(), sandbox / "linked");
    writeFile(sandbox / "empty.jar", {});
    {
        std::ofstream(sandbox / "huge.jar").close();
        std::filesystem::resize_file(sandbox / "huge.jar", 536'870'913); // sparse
    }
    for (const auto& path :
         {sandbox / "link.jar", sandbox / "linked" / "plugin.jar", sandbox / "empty.jar",
          sandbox / "huge.jar", sandbox / "missing.jar", sandbox / "real"}) {
        SCOPED_TRACE(path.string());
        EXPECT_TRUE(refusedAsUnparsable([&] {
            (void)Zip::readLocalArchiveMember("META-INF/plugin.xml", URL::fileURL(path, false));
        }));
    }
    // An exactly 512 MiB file is read as far as its (absent) end record.
    std::filesystem::resize_file(sandbox / "huge.jar", 536'870'912);
    EXPECT_TRUE(refusedAsUnparsable([&] {
        (void)Zip::readLocalArchiveMember("x", URL::fileURL(sandbox / "huge.jar", false));
    }));
}

struct LocalLoaderFixture {
    testing::Sandbox sandbox;
    std::filesystem::path path = sandbox / "archive.zip";
    Zip::LocalFileStamp stamp{};
    Zip::RangeLoader loader;

    LocalLoaderFixture() {
        Data bytes(1000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i);
        }
        writeFile(path, bytes);
        const auto time = std::filesystem::last_write_time(path);
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::file_clock::to_sys(time).time_since_epoch())
                               .count();
        stamp = {.size = 1000,
                 .modifiedSeconds = nanos / 1'000'000'000,
                 .modifiedNanoseconds = nanos % 1'000'000'000};
        loader =
            Zip::localArchiveLoader(Zip::localPlaceholderURL(), URL::fileURL(path, false), stamp);
    }

    Zip::LoadedRange request(std::string_view range, std::int64_t maximum = 70'000,
                             const URL& url = Zip::localPlaceholderURL()) {
        HTTPRequest request(url);
        request.setValue(range, "Range");
        return loader(request, maximum);
    }
};

TEST(PublisherZIPMetadataLocal, LoaderAnswersRangesFromTheFile) {
    LocalLoaderFixture fixture;
    const auto tail = fixture.request("bytes=-65557");
    EXPECT_EQ(tail.body.size(), 1000U);
    EXPECT_EQ(tail.response.statusCode, 206);
    EXPECT_EQ(tail.response.url, Zip::localPlaceholderURL());
    EXPECT_EQ(tail.response.value("Content-Range"), "bytes 0-999/1000");
    EXPECT_EQ(tail.response.value("ETag"), Zip::localEntityTag(fixture.stamp));
    EXPECT_EQ(tail.response.value("Last-Modified"), std::nullopt);

    const auto middle = fixture.request("bytes=10-12");
    EXPECT_EQ(middle.body, (Data{10, 11, 12}));
    EXPECT_EQ(fixture.request("bytes=-3").body, (Data{0xE5, 0xE6, 0xE7}));

    for (const char* bad : {"bytes=-0", "bytes=5-", "bytes=5-1000", "bytes=7-3", "items=0-1",
                            "bytes=0-1-2", "bytes=a-b", "bytes=0-99"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(refusedAsUnparsable([&] { (void)fixture.request(bad, 50); }));
    }
    EXPECT_TRUE(refusedAsUnparsable(
        [&] { (void)fixture.request("bytes=0-1", 10, *URL::fromString("https://localhost/x")); }));

    // A file that changes between requests is refused.
    std::filesystem::resize_file(fixture.path, 999);
    EXPECT_TRUE(refusedAsUnparsable([&] { (void)fixture.request("bytes=0-1"); }));
}

TEST(PublisherZIPMetadataLocal, EntityTagWritesTheModificationTimeAsAShortestDouble) {
    EXPECT_EQ(Zip::localEntityTag({.size = 1000, .modifiedSeconds = 1'700'000'000}),
              "\"local-1000-1700000000.0\"");
    EXPECT_EQ(
        Zip::localEntityTag(
            {.size = 5, .modifiedSeconds = 1'700'000'000, .modifiedNanoseconds = 500'000'000}),
        "\"local-5-1700000000.5\"");
}

} // namespace
} // namespace veltrane
