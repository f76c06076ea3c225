#include "Veltrane/Sources/SparkleAppcastParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <expat.h>
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

XMLParserError::XMLParserError(int code, std::string reason, std::uint64_t line,
                               std::uint64_t column)
    : Error(fmt::format("The update feed is not valid XML: {} (line {}, column {}).", reason,
                        line, column),
            fmt::format("XMLParserError(code: {}, reason: {}, line: {}, column: {})", code,
                        reason, line, column))
    , code_(code)
    , reason_(std::move(reason))
    , line_(line)
    , column_(column) {}

SparkleAppcastParserError::SparkleAppcastParserError(Kind kind)
    : Error("The operation couldn\u2019t be completed. (Veltrane.SparkleAppcastParserError error "
            "0.)",
            "SparkleAppcastParserError.invalidXML")
    , kind_(kind) {}

namespace {

// ---------------------------------------------------------------------------------------------
// Values read from feed text

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

bool isASCIIDigits(std::string_view text) {
    return !text.empty() &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Trimmed and lower-cased; kept only as exactly 64 hexadecimal digits.
std::optional<std::string> normalizedSHA256Digest(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string digest = text::trimmed(*text);
    if (digest.size() != 64) {
        return std::nullopt;
    }
    for (char& c : digest) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    return digest;
}

// An optional "+" or "-" and decimal digits, as a 64-bit signed integer; nothing else.
std::optional<std::int64_t> archiveLengthValue(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('+') || digits.starts_with('-')) {
        digits.remove_prefix(1);
    }
    if (!isASCIIDigits(digits)) {
        return std::nullopt;
    }
    const std::string_view number = text.starts_with('+') ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt; // out of range
    }
    return value;
}

// The whole text as a decimal real number; kept when greater than zero and finite.
std::optional<double> phasedRolloutIntervalValue(std::string_view text) {
    std::string_view number = text;
    if (number.starts_with('+')) {
        number.remove_prefix(1);
        if (number.starts_with('-') || number.starts_with('+')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::general);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

bool looksLikeVersionNumber(std::string_view text) {
    static const Regex pattern("^\\d+(?:\\.\\d+){0,5}(?:[-+][0-9A-Za-z.-]+)?$");
    return pattern.matchesEntirely(text);
}

// The form nearly every feed writes, "Tue, 05 Mar 2024 10:00:00 +0000", read without the date
// formatter, which costs more than the rest of an item. Only texts the formatter reads the same
// way are taken: English names as written, two-digit fields in range, a valid day of the month,
// a year from 1900 on (the formatter's calendar is Julian before 1582) and an offset up to 14
// hours. The weekday is not checked against the date, as the formatter does not check it either.
std::optional<Date> canonicalPublicationDate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> weekdays = {"Mon", "Tue", "Wed", "Thu",
                                                                 "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    constexpr std::size_t canonicalLength = 31;
    if (text.size() != canonicalLength || text.substr(3, 2) != ", " || text[7] != ' ' ||
        text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' ||
        text[25] != ' ' || (text[26] != '+' && text[26] != '-') ||
        std::find(weekdays.begin(), weekdays.end(), text.substr(0, 3)) == weekdays.end()) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t start, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t index = start; index < start + length; ++index) {
            if (!isASCIIDigits(text.substr(index, 1))) {
                return std::nullopt;
            }
            value = value * 10 + (text[index] - '0');
        }
        return value;
    };
    const auto month = std::find(months.begin(), months.end(), text.substr(8, 3));
    const auto day = number(5, 2);
    const auto year = number(12, 4);
    const auto hour = number(17, 2);
    const auto minute = number(20, 2);
    const auto second = number(23, 2);
    const auto offsetHours = number(27, 2);
    const auto offsetMinutes = number(29, 2);
    if (month == months.end() || !day || !year || !hour || !minute || !second || !offsetHours ||
        !offsetMinutes || *year < 1900 || *hour > 23 || *minute > 59 || *second > 59 ||
        *offsetHours > 14 || *offsetMinutes > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{
        std::chrono::year(*year),
        std::chrono::month(static_cast<unsigned>(month - months.begin() + 1)),
        std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    const auto offset = std::chrono::minutes(*offsetHours * 60 + *offsetMinutes);
    const auto local = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                       std::chrono::minutes(*minute) + std::chrono::seconds(*second);
    return Date(text[26] == '+' ? local - offset : local + offset);
}

// Everything else goes to a date formatter in the POSIX English locale, without leniency. A date
// formatter must not be used by two threads at once, so every thread keeps its own.
std::optional<Date> formattedPublicationDate(std::string_view text) {
    thread_local std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto created = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(u"EEE, dd MMM yyyy HH:mm:ss Z"), icu::Locale("en_US_POSIX"),
            status);
        if (U_FAILURE(status)) {
            return std::unique_ptr<icu::SimpleDateFormat>();
        }
        created->setLenient(false);
        return created;
    }();
    if (!formatter) {
        return std::nullopt;
    }
    const auto unicodeText = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate milliseconds = formatter->parse(unicodeText, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicodeText.length()) {
        return std::nullopt;
    }
    return fromUnixSeconds(milliseconds / 1000.0);
}

struct ArchitectureEvidence {
    UpdateArtifactArchitecture architecture = UpdateArtifactArchitecture::unspecified;
    bool isConflicting = false;
};

// What the item's and the enclosure's hardware requirements declare wins over the file name;
// contradictions between the three are reported, except against a universal file name.
ArchitectureEvidence architectureEvidence(const std::optional<std::string>& itemHardware,
                                          const std::optional<std::string>& enclosureHardware,
                                          const std::optional<URL>& downloadURL) {
    using Arch = UpdateArtifactArchitecture;
    const Arch item = architectureFromHardwareRequirements(itemHardware);
    const Arch enclosure = architectureFromHardwareRequirements(enclosureHardware);
    const Arch declared = enclosure != Arch::unspecified ? enclosure : item;
    const Arch fileName = assetNameArchitecture(downloadURL);
    const bool conflicting = (item == Arch::x86_64 && enclosure == Arch::arm64) ||
                             (item == Arch::arm64 && enclosure == Arch::x86_64) ||
                             (declared == Arch::arm64 && fileName == Arch::x86_64) ||
                             (declared == Arch::x86_64 && fileName == Arch::arm64);
    return {declared != Arch::unspecified ? declared : fileName, conflicting};
}

// ---------------------------------------------------------------------------------------------
// Property-list feeds

// The entry's text, or a number in decimal, trimmed; none when empty, absent or of another kind.
std::optional<std::string> propertyListFeedValue(const PropertyListValue::Dictionary& entry,
                                                 std::string_view key) {
    const auto found = entry.find(key);
    if (found == entry.end()) {
        return std::nullopt;
    }
    const auto& value = found->second;
    if (const auto* text = value.asText()) {
        return nonEmpty(text::trimmed(*text));
    }
    if (const auto integer = value.asInteger()) {
        return std::to_string(*integer);
    }
    if (const auto real = value.asReal()) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
        return std::string(buffer, result.ptr);
    }
    return std::nullopt;
}

// The secured link of the first key whose value gives one.
std::optional<URL> propertyListFeedLink(const PropertyListValue::Dictionary& entry,
                                        std::initializer_list<std::string_view> keys,
                                        const std::optional<URL>& feedURL) {
    for (const auto key : keys) {
        if (const auto value = propertyListFeedValue(entry, key)) {
            if (auto url = resolveHTTPSUpgradedLinkURL(*value, feedURL)) {
                return url;
            }
        }
    }
    return std::nullopt;
}

std::optional<SparkleAppcastItem>
propertyListFeedItem(const PropertyListValue::Dictionary& entry, int index,
                     const std::optional<URL>& feedURL) {
    SparkleAppcastItem item;
    item.version = propertyListFeedValue(entry, "SUFeedEntryVersion").value_or("");
    item.shortVersion = propertyListFeedValue(entry, "SUFeedEntryShortVersionString").value_or("");
    if (item.version.empty() && item.shortVersion.empty()) {
        return std::nullopt;
    }
    item.downloadURL = propertyListFeedLink(
        entry, {"SUFeedEntryDownloadURL", "SUFeedEntryUpdateURL"}, feedURL);
    item.releaseNotesURL = propertyListFeedLink(
        entry, {"SUFeedEntryReleaseNotesURL", "SUFeedEntryPaidUpgradeDescriptionLink"}, feedURL);
    item.minimumSystemVersion = propertyListFeedValue(entry, "SUFeedEntryMinimumSystemVersion");
    item.expectedSHA256 =
        normalizedSHA256Digest(propertyListFeedValue(entry, "SUFeedEntryDownloadChecksum"));
    item.sourceItemIndex = index;
    if (item.downloadURL) {
        item.sourceEnclosureIndex = 0;
    }
    item.artifactArchitecture = assetNameArchitecture(item.downloadURL);
    return item;
}

// The feed's releases when the bytes are a property-list feed; none when they are not.
std::optional<std::vector<SparkleAppcastItem>>
parsePropertyListFeed(std::span<const std::uint8_t> data, const std::optional<URL>& feedURL) {
    PropertyListValue root;
    try {
        root = PropertyListValue::parse(data);
    } catch (const PropertyListError&) {
        return std::nullopt; // not a property list: the XML reader has its turn
    }
    const auto* entries = root.find("SUFeedEntries");
    if (entries == nullptr || !entries->isArray()) {
        return std::nullopt;
    }
    for (const auto& entry : *entries->asArray()) {
        if (!entry.isDictionary()) {
            return std::nullopt;
        }
    }
    std::vector<SparkleAppcastItem> items;
    int index = 0;
    for (const auto& entry : *entries->asArray()) {
        if (auto item = propertyListFeedItem(*entry.asDictionary(), index, feedURL)) {
            items.push_back(std::move(*item));
        }
        ++index;
    }
    return items;
}

// ---------------------------------------------------------------------------------------------
// Appcast XML

// The attributes of one element as the XML reader hands them over, valid during its callback.
class Attributes {
public:
    explicit Attributes(const XML_Char** pairs)
        : pairs_(pairs) {}

    // The attribute with exactly this name, else the first (in document order) whose name ends
    // with ":" and this name, so "version" also finds "sparkle:version" bound to another prefix.
    [[nodiscard]] std::optional<std::string_view> appcastAttribute(std::string_view name) const {
        for (const XML_Char** pair = pairs_; *pair != nullptr; pair += 2) {
            if (name == pair[0]) {
                return std::string_view(pair[1]);
            }
        }
        for (const XML_Char** pair = pairs_; *pair != nullptr; pair += 2) {
            const std::string_view candidate(pair[0]);
            if (candidate.size() > name.size() && candidate.ends_with(name) &&
                candidate[candidate.size() - name.size() - 1] == ':') {
                return std::string_view(pair[1]);
            }
        }
        return std::nullopt;
    }

    // The first name's attribute when present (even when blank), else the second's; trimmed and
    // none when empty.
    [[nodiscard]] std::optional<std::string> trimmedAppcastAttribute(std::string_view first,
                                                                     std::string_view second) const {
        const auto value = firstPresent(first, second);
        return value ? nonEmpty(std::string(version_text::trimmedView(*value))) : std::nullopt;
    }

    [[nodiscard]] std::optional<std::string_view> firstPresent(std::string_view first,
                                                               std::string_view second) const {
        auto value = appcastAttribute(first);
        return value ? value : appcastAttribute(second);
    }

    // Exact names only, as written.
    [[nodiscard]] std::optional<std::string_view> exact(std::string_view name) const {
        for (const XML_Char** pair = pairs_; *pair != nullptr; pair += 2) {
            if (name == pair[0]) {
                return std::string_view(pair[1]);
            }
        }
        return std::nullopt;
    }

private:
    const XML_Char** pairs_;
};

// Follows the element events of one appcast and collects its releases. The item state is reset
// when an item starts, so nothing of one item reaches the next record.
class SparkleAppcastXMLDelegate {
public:
    explicit SparkleAppcastXMLDelegate(std::optional<URL> feedURL)
        : feedURL_(std::move(feedURL)) {}

    void beginElement(std::string_view name, const Attributes& attributes);
    void endElement(std::string_view name);
    void characters(std::string_view text) {
        if (isInsideItem_) {
            currentText_.append(text);
        }
    }

    [[nodiscard]] bool isOmniSoftwareUpdateAppcast() const { return isOmniSoftwareUpdateAppcast_; }
    [[nodiscard]] std::vector<SparkleAppcastItem> takeItems() { return std::move(items_); }

private:
    struct Enclosure {
        std::optional<URL> downloadURL;
        std::optional<std::string> version;
        std::optional<std::string> shortVersion;
        std::optional<std::string> archiveSignature;
        std::optional<std::string> archiveDSASignature;
        std::optional<std::int64_t> archiveLength;
        std::optional<std::string> expectedSHA256;
        std::optional<std::string> hardwareRequirements;
        std::optional<std::string> operatingSystem;
    };

    void resetItem();
    [[nodiscard]] Enclosure enclosure(const Attributes& attributes) const;
    void endInformationalElement(std::string_view name, std::string_view text);
    void endItemElement(std::string_view name, std::string_view text);
    void emitItem();
    [[nodiscard]] std::optional<URL> securedLink(std::string_view text) const {
        return resolveHTTPSUpgradedLinkURL(text, feedURL_);
    }

    std::optional<URL> feedURL_;
    std::vector<SparkleAppcastItem> items_;
    bool isOmniSoftwareUpdateAppcast_ = false;
    bool isInsideItem_ = false;
    std::string currentText_;
    std::string itemTitle_;
    std::string version_;
    std::string shortVersion_;
    std::optional<std::string> channel_;
    std::optional<std::string> minimumSystemVersion_;
    std::optional<std::string> maximumSystemVersion_;
    std::optional<std::string> minimumUpdateVersion_;
    bool isInformationalUpdate_ = false;
    bool isInsideInformationalUpdate_ = false;
    std::vector<std::string> informationalVersions_;
    std::vector<std::string> informationalBelowVersions_;
    std::optional<double> phasedRolloutInterval_;
    bool isCriticalUpdate_ = false;
    std::optional<std::string> criticalUpdateBelowVersion_;
    std::optional<std::string> hardwareRequirements_;
    std::optional<URL> releaseNotesURL_;
    std::optional<std::string> releaseNotesSummary_;
    std::optional<Date> publicationDate_;
    std::vector<Enclosure> enclosures_;
    bool isInsideDeltas_ = false;
    int sourceItemIndex_ = 0;
};

void SparkleAppcastXMLDelegate::resetItem() {
    itemTitle_.clear();
    version_.clear();
    shortVersion_.clear();
    channel_.reset();
    minimumSystemVersion_.reset();
    maximumSystemVersion_.reset();
    minimumUpdateVersion_.reset();
    phasedRolloutInterval_.reset();
    criticalUpdateBelowVersion_.reset();
    hardwareRequirements_.reset();
    releaseNotesURL_.reset();
    releaseNotesSummary_.reset();
    publicationDate_.reset();
    isInformationalUpdate_ = false;
    isInsideInformationalUpdate_ = false;
    isCriticalUpdate_ = false;
    isInsideDeltas_ = false;
    informationalVersions_.clear();
    informationalBelowVersions_.clear();
    enclosures_.clear();
}

SparkleAppcastXMLDelegate::Enclosure
SparkleAppcastXMLDelegate::enclosure(const Attributes& attributes) const {
    Enclosure result;
    if (const auto url = attributes.exact("url")) {
        result.downloadURL = securedLink(*url);
    }
    result.version = attributes.trimmedAppcastAttribute("sparkle:version", "version");
    result.shortVersion =
        attributes.trimmedAppcastAttribute("sparkle:shortVersionString", "shortVersionString");
    result.archiveSignature = attributes.trimmedAppcastAttribute("sparkle:edSignature",
                                                                 "edSignature");
    result.archiveDSASignature =
        attributes.trimmedAppcastAttribute("sparkle:dsaSignature", "dsaSignature");
    if (const auto length = attributes.appcastAttribute("length")) {
        result.archiveLength = archiveLengthValue(*length);
    }
    if (const auto digest = attributes.firstPresent("sparkle:sha256", "sha256")) {
        result.expectedSHA256 = normalizedSHA256Digest(std::string(*digest));
    }
    result.hardwareRequirements =
        attributes.trimmedAppcastAttribute("sparkle:hardwareRequirements", "hardwareRequirements");
    result.operatingSystem = attributes.trimmedAppcastAttribute("sparkle:os", "os");
    return result;
}

void SparkleAppcastXMLDelegate::beginElement(std::string_view name,
                                             const Attributes& attributes) {
    currentText_.clear();
    if (isInsideItem_) {
        if (name == "sparkle:criticalUpdate") {
            isCriticalUpdate_ = true;
            const auto below = attributes.exact("sparkle:version");
            const auto fallback = below ? below : attributes.exact("version");
            criticalUpdateBelowVersion_ =
                fallback ? std::optional<std::string>(*fallback) : std::nullopt;
        } else if (name == "sparkle:informationalUpdate" || name == "informationalUpdate") {
            isInformationalUpdate_ = true;
            isInsideInformationalUpdate_ = true;
        }
    }
    if (name == "item") {
        isInsideItem_ = true;
        resetItem();
        return;
    }
    if (!isInsideItem_) {
        return;
    }
    if (name.starts_with("omniappcast:")) {
        isOmniSoftwareUpdateAppcast_ = true;
    }
    if (name == "sparkle:deltas" || name == "deltas") {
        isInsideDeltas_ = true;
        return;
    }
    if (isInsideDeltas_) {
        return; // delta archives never become records
    }
    if (name == "enclosure") {
        enclosures_.push_back(enclosure(attributes));
    }
}

void SparkleAppcastXMLDelegate::endElement(std::string_view name) {
    if (!isInsideItem_) {
        return;
    }
    const std::string_view text = version_text::trimmedView(currentText_);
    if (isInsideInformationalUpdate_) {
        endInformationalElement(name, text);
    } else {
        endItemElement(name, text);
    }
    currentText_.clear();
}

void SparkleAppcastXMLDelegate::endInformationalElement(std::string_view name,
                                                        std::string_view text) {
    if (name == "sparkle:informationalUpdate" || name == "informationalUpdate") {
        isInsideInformationalUpdate_ = false;
    } else if ((name == "sparkle:version" || name == "version") && !text.empty()) {
        informationalVersions_.emplace_back(text);
    } else if ((name == "sparkle:belowVersion" || name == "belowVersion") && !text.empty()) {
        informationalBelowVersions_.emplace_back(text);
    }
}

void SparkleAppcastXMLDelegate::endItemElement(std::string_view name, std::string_view text) {
    const bool hasText = !text.empty();
    if (name == "sparkle:deltas" || name == "deltas") {
        isInsideDeltas_ = false;
    } else if (name == "title") {
        if (hasText) {
            itemTitle_ = text;
        }
    } else if (name == "sparkle:version" || name == "omniappcast:buildVersion") {
        if (hasText) {
            version_ = text;
        }
    } else if (name == "sparkle:shortVersionString" || name == "omniappcast:marketingVersion") {
        if (hasText) {
            shortVersion_ = text;
        }
    } else if (name == "sparkle:channel" || name == "channel" ||
               name == "omniappcast:updateTrack") {
        if (hasText) {
            channel_ = std::string(text);
        }
    } else if (name == "sparkle:minimumSystemVersion" || name == "minimumSystemVersion" ||
               name == "omniappcast:minimumSystemVersion") {
        if (hasText) {
            // Only a lower-case "v" is a prefix; "V12.0" is kept as written.
            minimumSystemVersion_ = std::string(text.starts_with('v') ? text.substr(1) : text);
        }
    } else if (name == "sparkle:phasedRolloutInterval") {
        phasedRolloutInterval_ = phasedRolloutIntervalValue(text);
    } else if (name == "sparkle:maximumSystemVersion" || name == "maximumSystemVersion") {
        maximumSystemVersion_ = nonEmpty(std::string(text));
    } else if (name == "sparkle:minimumUpdateVersion" || name == "minimumUpdateVersion") {
        minimumUpdateVersion_ = nonEmpty(std::string(text));
    } else if (name == "sparkle:hardwareRequirements" || name == "hardwareRequirements") {
        if (hasText) {
            hardwareRequirements_ = std::string(text);
        }
    } else if (name == "sparkle:releaseNotesLink" || name == "releaseNotesLink" ||
               name == "omniappcast:releaseNotesLink") {
        if (hasText) {
            releaseNotesURL_ = securedLink(text); // an unusable link clears an earlier one
        }
    } else if (name == "link") {
        if (hasText && !releaseNotesURL_) {
            releaseNotesURL_ = securedLink(text);
        }
    } else if (name == "description") {
        if (hasText) {
            releaseNotesSummary_ = ReleaseNotesMarkdown::plainText(std::string(text));
        }
    } else if (name == "pubDate") {
        if (hasText) {
            publicationDate_ = parseAppcastPublicationDate(text);
        }
    } else if (name == "item") {
        emitItem();
        ++sourceItemIndex_;
        isInsideItem_ = false;
    }
}

void SparkleAppcastXMLDelegate::emitItem() {
    const std::string& fallbackShortVersion =
        !shortVersion_.empty() || !looksLikeVersionNumber(itemTitle_) ? shortVersion_ : itemTitle_;
    const auto makeRecord = [&](const Enclosure* enclosure, int index) {
        SparkleAppcastItem& item = items_.emplace_back();
        item.version = enclosure && enclosure->version ? *enclosure->version : version_;
        item.shortVersion =
            enclosure && enclosure->shortVersion ? *enclosure->shortVersion : fallbackShortVersion;
        item.channel = channel_;
        item.minimumSystemVersion = minimumSystemVersion_;
        item.hardwareRequirements = hardwareRequirements_;
        item.releaseNotesURL = releaseNotesURL_;
        item.releaseNotesSummary = releaseNotesSummary_;
        item.publicationDate = publicationDate_;
        item.maximumSystemVersion = maximumSystemVersion_;
        item.minimumUpdateVersion = minimumUpdateVersion_;
        item.isInformationalUpdate = isInformationalUpdate_;
        item.informationalVersions = informationalVersions_;
        item.informationalBelowVersions = informationalBelowVersions_;
        item.phasedRolloutInterval = phasedRolloutInterval_;
        item.isCriticalUpdate = isCriticalUpdate_;
        item.criticalUpdateBelowVersion = criticalUpdateBelowVersion_;
        item.sourceItemIndex = sourceItemIndex_;
        if (enclosure) {
            item.downloadURL = enclosure->downloadURL;
            item.archiveSignature = enclosure->archiveSignature;
            item.archiveDSASignature = enclosure->archiveDSASignature;
            item.archiveLength = enclosure->archiveLength;
            item.expectedSHA256 = enclosure->expectedSHA256;
            item.enclosureHardwareRequirements = enclosure->hardwareRequirements;
            item.enclosureOperatingSystem = enclosure->operatingSystem;
            item.sourceEnclosureIndex = index;
        }
        const auto evidence = architectureEvidence(
            hardwareRequirements_, enclosure ? enclosure->hardwareRequirements : std::nullopt,
            item.downloadURL);
        item.artifactArchitecture = evidence.architecture;
        item.hasConflictingArchitectureEvidence = evidence.isConflicting;
    };
    if (enclosures_.empty()) {
        makeRecord(nullptr, 0);
        return;
    }
    for (std::size_t index = 0; index < enclosures_.size(); ++index) {
        makeRecord(&enclosures_[index], static_cast<int>(index));
    }
}

struct XMLParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using XMLParserPointer = std::unique_ptr<std::remove_pointer_t<XML_Parser>, XMLParserFree>;

void XMLCALL startElementHandler(void* userData, const XML_Char* name, const XML_Char** pairs) {
    static_cast<SparkleAppcastXMLDelegate*>(userData)->beginElement(name, Attributes(pairs));
}

void XMLCALL endElementHandler(void* userData, const XML_Char* name) {
    static_cast<SparkleAppcastXMLDelegate*>(userData)->endElement(name);
}

void XMLCALL characterDataHandler(void* userData, const XML_Char* text, int length) {
    static_cast<SparkleAppcastXMLDelegate*>(userData)->characters(
        std::string_view(text, static_cast<std::size_t>(length)));
}

// The reader takes the document in pieces whose length fits its int parameter.
constexpr std::size_t xmlChunkBytes = std::size_t{1} << 30;

[[noreturn]] void throwParserError(XML_Parser parser) {
    const XML_Error code = XML_GetErrorCode(parser);
    const XML_LChar* reason = XML_ErrorString(code);
    if (code == XML_ERROR_NONE || reason == nullptr) {
        throw SparkleAppcastParserError(SparkleAppcastParserError::Kind::invalidXML);
    }
    throw XMLParserError(static_cast<int>(code), reason,
                         static_cast<std::uint64_t>(XML_GetCurrentLineNumber(parser)),
                         static_cast<std::uint64_t>(XML_GetCurrentColumnNumber(parser)));
}

SparkleAppcastFeed parseAppcastXML(std::span<const std::uint8_t> data,
                                   const std::optional<URL>& feedURL) {
    const XMLParserPointer parser(XML_ParserCreate(nullptr));
    if (!parser) {
        throw SparkleAppcastParserError(SparkleAppcastParserError::Kind::invalidXML);
    }
    // No external entity is ever loaded: without a handler for them and with parameter entities
    // off, the reader skips them, so a feed cannot make it read other documents or local files.
    // Expansion of internal entities is bounded by the reader's amplification limits.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    SparkleAppcastXMLDelegate delegate(feedURL);
    XML_SetUserData(parser.get(), &delegate);
    XML_SetElementHandler(parser.get(), startElementHandler, endElementHandler);
    XML_SetCharacterDataHandler(parser.get(), characterDataHandler);

    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(xmlChunkBytes, data.size() - offset);
        const bool isFinal = offset + length == data.size();
        if (XML_Parse(parser.get(), reinterpret_cast<const char*>(data.data() + offset),
                      static_cast<int>(length), isFinal ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            throwParserError(parser.get());
        }
        offset += length;
    } while (offset < data.size());

    return {delegate.isOmniSoftwareUpdateAppcast()
                ? ApplicationUpdateFeedFormat::omniSoftwareUpdateAppcast
                : ApplicationUpdateFeedFormat::sparkleAppcast,
            delegate.takeItems()};
}

} // namespace

std::optional<Date> parseAppcastPublicationDate(std::string_view text) {
    if (auto date = canonicalPublicationDate(text)) {
        return date;
    }
    return formattedPublicationDate(text);
}

SparkleAppcastFeed SparkleAppcastParser::parse(std::span<const std::uint8_t> data,
                                               const std::optional<URL>& feedURL) const {
    if (auto items = parsePropertyListFeed(data, feedURL)) {
        return {ApplicationUpdateFeedFormat::softwareUpdatePropertyList, std::move(*items)};
    }
    return parseAppcastXML(data, feedURL);
}

} // namespace veltrane
