// ZIP members read through byte ranges (a publisher's archive on a server, or one on the local
// disk): reading refuses with URLError(cannotParseResponse) or returns 1 to 65,536 bytes; the
// local-file reader and a loader over the same bytes in memory agree; and a server that tampers
// with one answer (status, validators, range, body) gets a refusal or the very same member,
// never different bytes.
//
// Input: one byte choosing the member name, one byte choosing which request is tampered with
// and how, then the archive.

#include <array>
#include <charconv>

#include "Veltrane/Services/PublisherZIPMetadata.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::Data;
using veltrane::PublisherZIPMetadata;
using veltrane::URL;
using veltrane::URLError;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "ZIPMember";

constexpr std::array<std::string_view, 4> memberNames{"Contents/Info.plist", "metadata.json", "a",
                                                      "dir/file.txt"};

enum class Tamper {
    status200,
    noEntityTag,
    otherEntityTag,
    largerTotal,
    shortBody,
    flippedLastByte,
    otherURL,
    shiftedRange,
};

const URL& archiveURL() {
    static const URL url = *URL::fromString("https://downloads.example/app.zip");
    return url;
}

std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Answers ranges from `archive` as an honest server would, except that request number
// `tamperedRequest` (0-based) is answered wrongly in the way `tamper` says.
PublisherZIPMetadata::RangeLoader memoryLoader(std::string_view archive,
                                               std::optional<int> tamperedRequest, Tamper tamper,
                                               std::shared_ptr<int> requests) {
    return [archive, tamperedRequest, tamper, requests](const veltrane::HTTPRequest& request,
                                                        std::int64_t maximumLength) {
        const int number = (*requests)++;
        const auto total = static_cast<std::int64_t>(archive.size());
        const std::string range = request.value("Range").value_or("");
        std::int64_t start = 0;
        std::int64_t end = total - 1;
        const std::size_t dash = range.find('-');
        if (!range.starts_with("bytes=") || dash == std::string::npos) {
            veltrane::fuzz::contractBroken(harness, "a request without a byte range: " + range);
        }
        const std::string_view first = std::string_view(range).substr(6, dash - 6);
        const std::string_view last = std::string_view(range).substr(dash + 1);
        if (first.empty()) {
            start = std::max<std::int64_t>(total - decimal(last).value_or(0), 0);
        } else {
            start = decimal(first).value_or(-1);
            end = decimal(last).value_or(-1);
        }
        expect(start >= 0 && start <= end && end < total && end - start + 1 <= maximumLength,
               harness, [&] { return "a request outside the archive or limit: " + range; });

        PublisherZIPMetadata::LoadedRange answer;
        answer.body.assign(archive.begin() + start, archive.begin() + end + 1);
        answer.response.isHTTP = true;
        answer.response.statusCode = 206;
        answer.response.url = request.url;
        std::int64_t shownStart = start;
        std::int64_t shownTotal = total;
        std::string entityTag = "\"v1\"";
        if (tamperedRequest == number) {
            switch (tamper) {
            case Tamper::status200:
                answer.response.statusCode = 200;
                break;
            case Tamper::noEntityTag:
                entityTag.clear();
                break;
            case Tamper::otherEntityTag:
                entityTag = "\"v2\"";
                break;
            case Tamper::largerTotal:
                shownTotal += 1;
                break;
            case Tamper::shortBody:
                answer.body.pop_back();
                break;
            case Tamper::flippedLastByte:
                answer.body.back() ^= 0x01;
                break;
            case Tamper::otherURL:
                answer.response.url = URL::fromString("https://mirror.example/app.zip");
                break;
            case Tamper::shiftedRange:
                shownStart += 1;
                break;
            }
        }
        answer.response.headers.push_back({"Content-Range", "bytes " + std::to_string(shownStart) +
                                                                "-" + std::to_string(end) + "/" +
                                                                std::to_string(shownTotal)});
        if (!entityTag.empty()) {
            answer.response.headers.push_back({"ETag", entityTag});
        }
        return answer;
    };
}

// The member, or none when reading refused; any other failure is a broken contract.
template <class Read>
std::optional<Data> outcome(Read&& read, std::string_view how) {
    try {
        Data member = read();
        expect(!member.empty() && static_cast<std::int64_t>(member.size()) <=
                                      PublisherZIPMetadata::maximumMemberSize,
               harness, [&] {
                   return std::string(how) + " returned " + std::to_string(member.size()) +
                          " bytes";
               });
        return member;
    } catch (const URLError& error) {
        expect(error.code() == URLError::Code::cannotParseResponse, harness,
               [&] { return std::string(how) + " refused with " + error.debugDescription(); });
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltrane::fuzz::InputReader input(data, size);
    const std::string_view name = memberNames[input.takeByte() % memberNames.size()];
    const std::uint8_t tamperChoice = input.takeByte();
    const std::string_view archive = input.rest();
    if (archive.empty()) {
        return 0;
    }

    const auto honest = outcome(
        [&] {
            return PublisherZIPMetadata::readMember(
                name, archiveURL(),
                memoryLoader(archive, std::nullopt, Tamper::status200, std::make_shared<int>(0)));
        },
        "reading from memory");

    const veltrane::fuzz::ScratchFolder folder;
    const auto file = folder.path() / "archive.zip";
    veltrane::fuzz::writeFile(file, archive);
    const auto local = outcome(
        [&] {
            return PublisherZIPMetadata::readLocalArchiveMember(name, URL::fileURL(file, false));
        },
        "reading the local file");
    expect(local == honest, harness, [&] {
        return std::string("the local file and the same bytes in memory give different results "
                           "for ") +
               std::string(name);
    });

    const auto tamper = static_cast<Tamper>(tamperChoice % 8);
    const int tamperedRequest = (tamperChoice / 8) % 4;
    const auto tampered = outcome(
        [&] {
            return PublisherZIPMetadata::readMember(
                name, archiveURL(),
                memoryLoader(archive, tamperedRequest, tamper, std::make_shared<int>(0)));
        },
        "reading from a tampering server");
    expect(!tampered || tampered == honest, harness, [&] {
        return "tampering " + std::to_string(static_cast<int>(tamper)) + " with request " +
               std::to_string(tamperedRequest) + " changed the member " + std::string(name) +
               (honest ? " to other bytes" : ", which an honest server's answers refuse");
    });
    return 0;
}
