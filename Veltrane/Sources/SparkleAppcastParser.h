#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Veltrane/Sources/ApplicationUpdateFeedFormat.h"
#include "Veltrane/Sources/SparkleAppcastItem.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The XML reader refused the feed; it says why and where.
class XMLParserError : public Error {
public:
    XMLParserError(int code, std::string reason, std::uint64_t line, std::uint64_t column);

    [[nodiscard]] int code() const { return code_; } // the reader's own error number
    [[nodiscard]] const std::string& reason() const { return reason_; }
    [[nodiscard]] std::uint64_t line() const { return line_; }
    [[nodiscard]] std::uint64_t column() const { return column_; }

private:
    int code_;
    std::string reason_;
    std::uint64_t line_;
    std::uint64_t column_;
};

// The XML reader failed without saying why. It has no text of its own, so the generic
// description of an error is shown.
class SparkleAppcastParserError : public Error {
public:
    enum class Kind { invalidXML };

    explicit SparkleAppcastParserError(Kind kind);

    [[nodiscard]] Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// What a feed holds: its kind and its releases in feed order (items in the order they close,
// the enclosures of one item in document order).
struct SparkleAppcastFeed {
    ApplicationUpdateFeedFormat format = ApplicationUpdateFeedFormat::sparkleAppcast;
    std::vector<SparkleAppcastItem> items;

    bool operator==(const SparkleAppcastFeed&) const = default;
};

// Reads the bytes of an application's update feed: a property-list software-update feed (a
// dictionary with an "SUFeedEntries" array), else an appcast in XML, read without namespace
// processing and without ever resolving external entities. A pure function: no network, no state
// between calls, no judgement of eligibility; safe to call from several threads at once. Links
// are resolved against `feedURL` and kept only as https URLs.
class SparkleAppcastParser {
public:
    // Throws XMLParserError for a document the XML reader refuses (or SparkleAppcastParserError
    // when it gives no reason); nothing read before the failure is returned.
    [[nodiscard]] SparkleAppcastFeed parse(std::span<const std::uint8_t> data,
                                           const std::optional<URL>& feedURL) const;
};

// A publication date as feeds write it, by the one pattern "EEE, dd MMM yyyy HH:mm:ss Z" in the
// POSIX English locale ("Tue, 05 Mar 2024 10:00:00 +0000"); none for any other form.
[[nodiscard]] std::optional<Date> parseAppcastPublicationDate(std::string_view text);

} // namespace veltrane
