#include "Veltrane/Services/PublisherZIPMetadata.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <zlib.h>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/LittleEndian.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/RegularFile.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Part = PublisherZIPMetadata::Part;

constexpr std::size_t endRecordLength = 22;
constexpr std::size_t centralHeaderLength = 46;
constexpr std::size_t localHeaderLength = 30;
constexpr std::uint64_t endRecordSignature = 0x06054B50;
constexpr std::uint64_t centralHeaderSignature = 0x02014B50;
constexpr std::uint64_t localHeaderSignature = 0x04034B50;
constexpr std::uint64_t symbolicLinkFileType = 0xA;

[[noreturn]] void refuse() {
    throw URLError(URLError::Code::cannotParseResponse);
}

void require(bool condition) {
    if (!condition) {
        refuse();
    }
}

std::uint64_t readLE(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t count) {
    return readLittleEndianUnsigned(position, count, bytes);
}

// A decimal integer with an optional leading "+", nothing else; absent on overflow.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> splitAt(std::string_view text, std::string_view separators,
                                      bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    while (true) {
        const std::size_t next = text.find_first_of(separators, begin);
        const std::string_view piece = text.substr(
            begin, next == std::string_view::npos ? std::string_view::npos : next - begin);
        if (keepEmpty || !piece.empty()) {
            pieces.push_back(piece);
        }
        if (next == std::string_view::npos) {
            return pieces;
        }
        begin = next + 1;
    }
}

std::string rangeText(std::int64_t first, std::int64_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

bool isASCII(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

// The name in canonically composed form; absent for bytes that are not UTF-8.
std::optional<icu::UnicodeString> composedName(std::string_view bytes) {
    if (!text::isValidUTF8(bytes)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    icu::UnicodeString result =
        nfc->normalize(icu::UnicodeString::fromUTF8(
                           icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))),
                       status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return result;
}

// Decides whether one central-directory name is the wanted member, avoiding decoding when both
// are plain ASCII.
class NameMatcher {
public:
    explicit NameMatcher(std::string_view wanted)
        : wanted_(wanted)
        , wantedIsASCII_(
              isASCII({reinterpret_cast<const std::uint8_t*>(wanted.data()), wanted.size()})) {
        if (!wantedIsASCII_) {
            wantedComposed_ = composedName(wanted);
        }
    }

    [[nodiscard]] bool matches(std::span<const std::uint8_t> entryName) const {
        const std::string_view entry(reinterpret_cast<const char*>(entryName.data()),
                                     entryName.size());
        if (wantedIsASCII_) {
            if (entry == wanted_) {
                return true;
            }
            if (isASCII(entryName)) {
                return false;
            }
        }
        const auto entryComposed = composedName(entry);
        if (!entryComposed) {
            return false;
        }
        if (wantedIsASCII_) {
            return *entryComposed == icu::UnicodeString::fromUTF8(icu::StringPiece(
                                         wanted_.data(), static_cast<int32_t>(wanted_.size())));
        }
        return wantedComposed_ && *entryComposed == *wantedComposed_;
    }

private:
    std::string_view wanted_;
    bool wantedIsASCII_;
    std::optional<icu::UnicodeString> wantedComposed_;
};

struct InflaterEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

Data inflateRaw(std::span<const std::uint8_t> compressed, std::size_t uncompressedSize) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        refuse();
    }
    const std::unique_ptr<z_stream, InflaterEnd> owner(&stream);
    Data output(uncompressedSize);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_FINISH);
    require(result == Z_STREAM_END && stream.total_in == compressed.size() &&
            stream.total_out == uncompressedSize);
    return output;
}

} // namespace

Part PublisherZIPMetadata::fetchPart(std::string_view range, const URL& archiveURL,
                                     std::int64_t maximumLength,
                                     const std::optional<Part>& validator,
                                     const RangeLoader& loader, const std::stop_token& stopToken) {
    throwIfStopRequested(stopToken);

    HTTPRequest request(archiveURL);
    request.cachePolicy = URLRequestCachePolicy::reloadIgnoringLocalAndRemoteCacheData;
    request.timeoutSeconds = requestTimeoutSeconds;
    request.setValue("bytes=" + std::string(range), "Range");
    request.setValue("identity", "Accept-Encoding");
    request.setValue("no-cache", "Cache-Control");
    if (validator && validator->etag) {
        request.setValue(*validator->etag, "If-Match");
    } else if (validator && validator->modified) {
        request.setValue(*validator->modified, "If-Unmodified-Since");
    }

    LoadedRange loaded = loader(request, maximumLength);
    const HTTPResponse& response = loaded.response;

    require(static_cast<std::int64_t>(loaded.body.size()) <= maximumLength);
    require(response.isHTTP);
    require(response.statusCode == 206);
    require(response.url.has_value() && *response.url == archiveURL);
    const auto contentRange = response.value("Content-Range");
    require(contentRange.has_value() && contentRange->starts_with("bytes "));
    const auto pieces = splitAt(std::string_view(*contentRange).substr(6), "-/", false);
    require(pieces.size() == 3);
    std::int64_t numbers[3] = {};
    for (std::size_t index = 0; index < 3; ++index) {
        const auto number = parseDecimal(pieces[index]);
        require(number.has_value());
        numbers[index] = *number;
    }
    const auto [start, end, total] = numbers;
    require(start >= 0 && end >= start && end < total && total <= maximumArchiveSize);
    require(static_cast<std::int64_t>(loaded.body.size()) == end - start + 1);

    std::optional<std::string> etag = response.value("ETag");
    if (etag && !etag->starts_with('"')) {
        etag.reset();
    }
    std::optional<std::string> modified = response.value("Last-Modified");
    require(etag.has_value() || modified.has_value());
    if (validator) {
        require(total == validator->total && etag == validator->etag &&
                modified == validator->modified);
    }
    return Part{std::move(loaded.body), start, end, total, std::move(etag), std::move(modified)};
}

Data PublisherZIPMetadata::readMember(std::string_view name, const URL& archiveURL,
                                      const RangeLoader& loader, const std::stop_token& stopToken) {
    // 1. The tail, which must reach the archive's last byte.
    const Part tail = fetchPart("-" + std::to_string(tailLength), archiveURL, tailLength,
                                std::nullopt, loader, stopToken);
    require(tail.end == tail.total - 1);

    // 2. The end record: only the last signature in the tail is examined.
    const std::span<const std::uint8_t> tailData(tail.data);
    std::optional<std::size_t> signatureAt;
    for (std::size_t position = tailData.size() >= 4 ? tailData.size() - 4 + 1 : 0;
         position-- > 0;) {
        if (readLE(tailData, position, 4) == endRecordSignature) {
            signatureAt = position;
            break;
        }
    }
    require(signatureAt.has_value());
    const std::size_t s = *signatureAt;
    require(s + endRecordLength <= tailData.size());
    require(s + endRecordLength + readLE(tailData, s + 20, 2) == tailData.size());
    const std::uint64_t entriesOnDisk = readLE(tailData, s + 8, 2);
    const auto entries = static_cast<std::int64_t>(readLE(tailData, s + 10, 2));
    const auto directorySize = static_cast<std::int64_t>(readLE(tailData, s + 12, 4));
    const auto directoryOffset = static_cast<std::int64_t>(readLE(tailData, s + 16, 4));
    require(readLE(tailData, s + 4, 2) == 0 && readLE(tailData, s + 6, 2) == 0);
    require(entriesOnDisk == static_cast<std::uint64_t>(entries));
    require(entries >= 1 && entries <= maximumEntryCount);
    require(directorySize >= 1 && directorySize <= maximumDirectorySize);
    require(directoryOffset + directorySize == tail.start + static_cast<std::int64_t>(s));
    require(tail.total >= directoryOffset + directorySize);

    // 3. The central directory, always with its own request.
    const Part directory =
        fetchPart(rangeText(directoryOffset, directoryOffset + directorySize - 1), archiveURL,
                  directorySize, tail, loader, stopToken);
    require(directory.start == directoryOffset &&
            static_cast<std::int64_t>(directory.data.size()) == directorySize);
    const std::span<const std::uint8_t> directoryData(directory.data);
    const auto size = static_cast<std::size_t>(directorySize);
    const NameMatcher matcher(name);
    std::optional<std::size_t> matchedAt;
    std::size_t matchedNameLength = 0;
    std::size_t p = 0;
    for (std::int64_t index = 0; index < entries; ++index) {
        require(p + centralHeaderLength <= size);
        require(readLE(directoryData, p, 4) == centralHeaderSignature);
        const std::size_t n = readLE(directoryData, p + 28, 2);
        const std::size_t m = readLE(directoryData, p + 30, 2);
        const std::size_t k = readLE(directoryData, p + 32, 2);
        require(p + centralHeaderLength + n + m + k <= size);
        // 4. The name rule.
        if (matcher.matches(directoryData.subspan(p + centralHeaderLength, n))) {
            require(!matchedAt.has_value()); // duplicate names are refused
            matchedAt = p;
            matchedNameLength = n;
        }
        p += centralHeaderLength + n + m + k;
    }
    require(p == size && matchedAt.has_value());
    const std::span<const std::uint8_t> header =
        directoryData.subspan(*matchedAt, centralHeaderLength);
    const std::span<const std::uint8_t> centralName =
        directoryData.subspan(*matchedAt + centralHeaderLength, matchedNameLength);

    // 5. Entry checks.
    const std::uint64_t flags = readLE(header, 8, 2);
    const std::uint64_t method = readLE(header, 10, 2);
    const std::uint64_t crc = readLE(header, 16, 4);
    const auto compressedSize = static_cast<std::int64_t>(readLE(header, 20, 4));
    const auto uncompressedSize = static_cast<std::int64_t>(readLE(header, 24, 4));
    const std::uint64_t diskNumber = readLE(header, 34, 2);
    const std::uint64_t externalAttributes = readLE(header, 38, 4);
    const auto localOffset = static_cast<std::int64_t>(readLE(header, 42, 4));
    require(compressedSize >= 1 && compressedSize <= maximumMemberSize);
    require(uncompressedSize >= 1 && uncompressedSize <= maximumMemberSize);
    require((flags & 1U) == 0 && diskNumber == 0);
    require((externalAttributes >> 28) != symbolicLinkFileType);
    require(localOffset + 30 < directoryOffset && tail.total >= localOffset + 30);

    // 6. The local header.
    const Part local =
        fetchPart(rangeText(localOffset, localOffset + 29), archiveURL,
                  static_cast<std::int64_t>(localHeaderLength), tail, loader, stopToken);
    require(local.start == localOffset && local.data.size() == localHeaderLength);
    const std::span<const std::uint8_t> localData(local.data);
    require(readLE(localData, 0, 4) == localHeaderSignature);
    require(readLE(localData, 6, 2) == flags && readLE(localData, 8, 2) == method);
    const auto localNameLength = static_cast<std::int64_t>(readLE(localData, 26, 2));
    const auto localExtraLength = static_cast<std::int64_t>(readLE(localData, 28, 2));
    require(localNameLength == static_cast<std::int64_t>(centralName.size()));
    const std::int64_t d = localNameLength + localExtraLength + compressedSize;
    const std::int64_t dataOffset = localOffset + 30;
    require(d <= maximumDataRangeLength && dataOffset + d <= directoryOffset && d >= 1 &&
            tail.total >= dataOffset + d);

    // 7. Name, extra field and data.
    const Part data = fetchPart(rangeText(dataOffset, dataOffset + d - 1), archiveURL, d, tail,
                                loader, stopToken);
    require(data.start == dataOffset && static_cast<std::int64_t>(data.data.size()) == d);
    const std::span<const std::uint8_t> rangeData(data.data);
    require(std::equal(centralName.begin(), centralName.end(), rangeData.begin()));
    const std::span<const std::uint8_t> compressed =
        rangeData.subspan(rangeData.size() - static_cast<std::size_t>(compressedSize));

    // 8. Decode.
    Data output;
    if (method == 0) {
        output.assign(compressed.begin(), compressed.end());
    } else if (method == 8) {
        output = inflateRaw(compressed, static_cast<std::size_t>(uncompressedSize));
    } else {
        refuse();
    }

    // 9. Verify.
    require(static_cast<std::int64_t>(output.size()) == uncompressedSize);
    const uLong computed = crc32(0L, output.data(), static_cast<uInt>(output.size()));
    require(computed == crc);
    return output;
}

// --- Local archives ---

namespace {

std::optional<PublisherZIPMetadata::LocalFileStamp> regularFileStamp(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return PublisherZIPMetadata::LocalFileStamp{
        .size = static_cast<std::int64_t>(status.st_size),
        .modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
        .modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec),
    };
}

std::optional<std::string> resolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

Data readFileRange(const std::string& path, std::int64_t start, std::int64_t length) {
    try {
        const OpenedRegularFile file = openRegularFileForReading(path, SymbolicLinks::refuse);
        Data bytes(static_cast<std::size_t>(length));
        // A file that ended early is cut short here; the reader's length check refuses the answer.
        bytes.resize(readFileBytes(file.descriptor, static_cast<std::uint64_t>(start), bytes));
        return bytes;
    } catch (const std::system_error& error) {
        throw FileIOError(FileIOError::Kind::cannotRead, path, error.what());
    }
}

} // namespace

const URL& PublisherZIPMetadata::localPlaceholderURL() {
    static const URL url = *URL::fromString("https://localhost/metadata.jar");
    return url;
}

std::string PublisherZIPMetadata::localEntityTag(const LocalFileStamp& stamp) {
    const double seconds = static_cast<double>(stamp.modifiedSeconds) +
                           static_cast<double>(stamp.modifiedNanoseconds) / 1e9;
    return "\"local-" + std::to_string(stamp.size) + "-" + formatDoubleDescription(seconds) + "\"";
}

PublisherZIPMetadata::RangeLoader
PublisherZIPMetadata::localArchiveLoader(URL placeholderURL, URL fileURL, LocalFileStamp stamp) {
    return [placeholderURL = std::move(placeholderURL), fileURL = std::move(fileURL),
            stamp](const HTTPRequest& request, std::int64_t maximumLength) -> LoadedRange {
        require(request.url.has_value() && *request.url == placeholderURL);
        const std::string path = fileURL.fileSystemPath().string();
        const auto current = regularFileStamp(path);
        require(current.has_value() && *current == stamp);
        const auto resolved = resolvedPath(path);
        require(resolved.has_value() && *resolved == path);

        const auto rangeHeader = request.value("Range");
        require(rangeHeader.has_value() && rangeHeader->starts_with("bytes="));
        const auto pieces = splitAt(std::string_view(*rangeHeader).substr(6), "-", true);
        require(pieces.size() == 2);
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (pieces[0].empty()) {
            const auto suffix = parseDecimal(pieces[1]);
            require(suffix.has_value());
            start = std::max<std::int64_t>(stamp.size - *suffix, 0);
            end = stamp.size - 1;
        } else {
            const auto first = parseDecimal(pieces[0]);
            const auto last = parseDecimal(pieces[1]);
            require(first.has_value() && last.has_value());
            start = *first;
            end = *last;
        }
        require(start >= 0 && end >= start && end < stamp.size);
        const std::int64_t length = end - start + 1;
        require(length <= maximumLength);

        LoadedRange answer;
        answer.body = readFileRange(path, start, length);
        answer.response.isHTTP = true;
        answer.response.statusCode = 206;
        answer.response.url = placeholderURL;
        answer.response.headers = {
            {"Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                                  std::to_string(stamp.size)},
            {"ETag", localEntityTag(stamp)},
        };
        return answer;
    };
}

Data PublisherZIPMetadata::readLocalArchiveMember(std::string_view name, const URL& fileURL,
                                                  const std::stop_token& stopToken) {
    require(fileURL.isFileURL());
    const URL standardized = fileURL.standardized();
    const std::string path = standardized.fileSystemPath().string();
    const auto resolved = resolvedPath(path);
    require(resolved.has_value() && *resolved == path);
    const auto stamp = regularFileStamp(path);
    require(stamp.has_value() && stamp->size >= 1 && stamp->size <= maximumArchiveSize);
    return readMember(name, localPlaceholderURL(),
                      localArchiveLoader(localPlaceholderURL(), standardized, *stamp), stopToken);
}

} // namespace veltrane
