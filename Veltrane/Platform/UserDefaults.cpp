#include "Veltrane/Platform/UserDefaults.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace veltrane {
namespace {

// ---------------------------------------------------------------------------------------------
// Coercions

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view withoutLeadingSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowercase) {
    if (text.size() != lowercase.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowercase[i]) {
            return false;
        }
    }
    return true;
}

// The integer at the start of the text after white space ("  -12abc" is -12), clamped to the
// range of the type; 0 when there is none.
std::int64_t leadingInteger(std::string_view text) {
    text = withoutLeadingSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude == (std::uint64_t{1} << 63)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return -static_cast<std::int64_t>(magnitude);
}

// The number at the start of the text after white space ("2.5 s" is 2.5); 0 when there is none.
double leadingNumber(std::string_view text) {
    text = withoutLeadingSpace(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
    if (digits.empty() ||
        !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) {
        return 0;
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

std::int64_t truncated(double value) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// A number's description: the fewest significant digits that read back as the same double,
// without a trailing ".0" ("3", "0.1", "1e+20"), in the C locale whatever the process's locale.
std::string numberDescription(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    std::array<char, 64> buffer{};
    for (int precision = 1; precision <= 17; ++precision) {
        const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                           std::chars_format::general, precision);
        double back = 0;
        std::from_chars(buffer.data(), written.ptr, back);
        if (back == value || precision == 17) {
            return std::string(buffer.data(), written.ptr);
        }
    }
    return std::string();
}

} // namespace

// -------------------------------------------------------------------------------------------------

UserDefaultsError::UserDefaultsError(Kind kind, std::string domain)
    : Error(fmt::format("“{}” is not a valid preferences domain name.", domain),
            fmt::format("UserDefaultsError.invalidDomainName({})", domain))
    , kind_(kind) {}

void validateDefaultsDomainName(std::string_view name) {
    if (name.empty() || name.front() == '.' ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        throw UserDefaultsError(UserDefaultsError::Kind::invalidDomainName, std::string(name));
    }
}

bool UserDefaultsReader::boolForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (const auto boolean = value->asBoolean()) {
        return *boolean;
    }
    if (const auto integer = value->asInteger()) {
        return *integer != 0;
    }
    if (const auto real = value->asReal()) {
        return *real != 0;
    }
    if (const auto* text = value->asText()) {
        if (equalsIgnoringAsciiCase(*text, "yes") || equalsIgnoringAsciiCase(*text, "true")) {
            return true;
        }
        return leadingInteger(*text) != 0;
    }
    return false;
}

std::int64_t UserDefaultsReader::integerForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (const auto integer = value->asInteger()) {
        return *integer;
    }
    if (const auto real = value->asReal()) {
        return truncated(*real);
    }
    if (const auto boolean = value->asBoolean()) {
        return *boolean ? 1 : 0;
    }
    if (const auto* text = value->asText()) {
        return leadingInteger(*text);
    }
    return 0;
}

double UserDefaultsReader::doubleForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (const auto real = value->asReal()) {
        return *real;
    }
    if (const auto integer = value->asInteger()) {
        return static_cast<double>(*integer);
    }
    if (const auto boolean = value->asBoolean()) {
        return *boolean ? 1 : 0;
    }
    if (const auto* text = value->asText()) {
        return leadingNumber(*text);
    }
    return 0;
}

std::optional<std::string> UserDefaultsReader::stringForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* text = value->asText()) {
        return *text;
    }
    if (const auto integer = value->asInteger()) {
        return std::to_string(*integer);
    }
    if (const auto real = value->asReal()) {
        return numberDescription(*real);
    }
    if (const auto boolean = value->asBoolean()) {
        return *boolean ? "1" : "0";
    }
    return std::nullopt;
}

std::optional<PropertyListValue::Array>
UserDefaultsReader::arrayForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (auto* array = value ? value->asArray() : nullptr) {
        return std::move(*array);
    }
    return std::nullopt;
}

std::optional<PropertyListValue::Dictionary>
UserDefaultsReader::dictionaryForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (auto* dictionary = value ? value->asDictionary() : nullptr) {
        return std::move(*dictionary);
    }
    return std::nullopt;
}

std::optional<Data> UserDefaultsReader::dataForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (const auto* data = value ? value->asData() : nullptr) {
        return *data;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>>
UserDefaultsReader::stringArrayForKey(std::string_view key) const {
    const auto array = arrayForKey(key);
    if (!array) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(array->size());
    for (const auto& item : *array) {
        const auto* text = item.asText();
        if (text == nullptr) {
            return std::nullopt;
        }
        texts.push_back(*text);
    }
    return texts;
}

// -------------------------------------------------------------------------------------------------

ReadOnlyDefaultsDomain::ReadOnlyDefaultsDomain(std::string name,
                                               std::optional<PropertyListValue::Dictionary> values)
    : name_(std::move(name))
    , exists_(values.has_value())
    , values_(values ? std::move(*values) : PropertyListValue::Dictionary{}) {}

std::optional<PropertyListValue> ReadOnlyDefaultsDomain::objectForKey(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// -------------------------------------------------------------------------------------------------

UserDefaults::UserDefaults(std::shared_ptr<UserDefaultsStore> store, LogSink* log)
    : store_(std::move(store))
    , log_(log) {}

std::unique_ptr<UserDefaults>
UserDefaults::fileBacked(const std::filesystem::path& preferencesFolder, std::string domain,
                         LogSink* log) {
    return std::make_unique<UserDefaults>(
        std::make_shared<FileUserDefaultsStore>(preferencesFolder, std::move(domain), log), log);
}

std::unique_ptr<UserDefaults>
UserDefaults::inMemory(std::string domain, std::shared_ptr<InMemoryPreferences> preferences) {
    return std::make_unique<UserDefaults>(
        std::make_shared<InMemoryUserDefaultsStore>(std::move(domain), std::move(preferences)));
}

const std::string& UserDefaults::domain() const {
    return store_->domain();
}

std::optional<PropertyListValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto pending = pending_.find(key);
    if (pending != pending_.end()) {
        if (pending->second) {
            return *pending->second;
        }
    } else {
        const auto stored = store_->load(false);
        const auto found = stored->find(key);
        if (found != stored->end()) {
            return found->second;
        }
    }
    const auto registered = registered_.find(key);
    if (registered != registered_.end()) {
        return registered->second;
    }
    return std::nullopt;
}

void UserDefaults::set(std::string_view key, PropertyListValue value) {
    PropertyListValue::validate(PropertyListValue::Dictionary{{std::string(key), false}});
    PropertyListValue::validate(value);
    std::string changedKey(key);
    {
        std::lock_guard lock(mutex_);
        pending_.insert_or_assign(changedKey, std::move(value));
        writePendingLocked();
    }
    didChange_.emit(changedKey);
}

void UserDefaults::removeObject(std::string_view key) {
    std::string changedKey(key);
    {
        std::lock_guard lock(mutex_);
        pending_.insert_or_assign(changedKey, std::nullopt);
        writePendingLocked();
    }
    didChange_.emit(changedKey);
}

void UserDefaults::registerDefaults(const PropertyListValue::Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) {
        registered_.insert_or_assign(key, value);
    }
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    const bool written = writePendingLocked();
    (void)store_->load(true);
    return written;
}

ReadOnlyDefaultsDomain UserDefaults::openDomain(std::string_view name) const {
    validateDefaultsDomainName(name);
    std::lock_guard lock(mutex_);
    return ReadOnlyDefaultsDomain(std::string(name), store_->readDomain(name));
}

bool UserDefaults::writePendingLocked() {
    if (pending_.empty()) {
        return true;
    }
    try {
        (void)store_->write(pending_);
        pending_.clear();
        return true;
    } catch (const Error& error) {
        report(LogLevel::error,
               fmt::format("Changes to the defaults “{}” could not be stored and are kept to be "
                           "stored again: {}",
                           store_->domain(), error.debugDescription()));
    } catch (const std::exception& error) {
        report(LogLevel::error,
               fmt::format("Changes to the defaults “{}” could not be stored and are kept to be "
                           "stored again: {}",
                           store_->domain(), error.what()));
    }
    return false;
}

void UserDefaults::report(LogLevel level, const std::string& message) const {
    if (log_ != nullptr) {
        log_->write(LogEntry{"UserDefaults", level, message});
    } else {
        std::fprintf(stderr, "UserDefaults: %s\n", message.c_str());
    }
}

} // namespace veltrane
