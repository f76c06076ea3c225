#include "Veltrane/Support/Date.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace veltrane {
namespace {

constexpr Date unixEpoch{std::chrono::sys_days{std::chrono::year{1970} / 1 / 1}};
constexpr std::int64_t microsPerSecond = 1'000'000;
constexpr std::int64_t microsPerDay = 86'400 * microsPerSecond;
// Integers up to 2^53 convert to a double exactly.
constexpr std::int64_t exactDoubleLimit = std::int64_t{1} << 53;

double secondsBetween(Date epoch, Date date) {
    std::int64_t micros = 0;
    if (__builtin_sub_overflow(date.time_since_epoch().count(), epoch.time_since_epoch().count(),
                               &micros)) {
        // Only dates hundreds of thousands of years away get here; saturate instead of wrapping.
        return date > epoch ? std::numeric_limits<double>::max()
                            : std::numeric_limits<double>::lowest();
    }
    if (micros >= -exactDoubleLimit && micros <= exactDoubleLimit) {
        // One correctly rounded division: the nearest double to the exact number of seconds.
        return static_cast<double>(micros) / 1e6;
    }
    return static_cast<double>(micros / microsPerSecond) +
           static_cast<double>(micros % microsPerSecond) / 1e6;
}

Date fromSecondsSince(Date epoch, double seconds) {
    if (std::isnan(seconds)) {
        return epoch;
    }
    if (seconds <= secondsBetween(epoch, distantPast)) {
        return distantPast;
    }
    if (seconds >= secondsBetween(epoch, distantFuture)) {
        return distantFuture;
    }
    // Split off whole seconds first (exact for doubles), so the rounding to the microsecond only
    // sees the fraction and a written date reads back unchanged even far from the epoch.
    const double whole = std::trunc(seconds);
    const double fraction = seconds - whole;
    const auto micros = static_cast<std::int64_t>(whole) * microsPerSecond +
                        static_cast<std::int64_t>(std::llround(fraction * 1e6));
    return epoch + std::chrono::microseconds(micros);
}

// Civil calendar on 64-bit day counts (days since 1970-01-01, proleptic Gregorian). Written out
// rather than through std::chrono::year_month_day because that type only covers years up to
// 32767 while a Date reaches far beyond.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t days) {
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1'460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

void appendDigits(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

// Reads exactly `count` ASCII digits at `position`, advancing it.
std::optional<int> readDigits(std::string_view text, std::size_t& position, std::size_t count) {
    if (text.size() - position < count) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool expect(std::string_view text, std::size_t& position, char c) {
    if (position < text.size() && text[position] == c) {
        ++position;
        return true;
    }
    return false;
}

} // namespace

double toReferenceSeconds(Date date) {
    return secondsBetween(referenceDate, date);
}
Date fromReferenceSeconds(double seconds) {
    return fromSecondsSince(referenceDate, seconds);
}

double toUnixSeconds(Date date) {
    return secondsBetween(unixEpoch, date);
}
Date fromUnixSeconds(double seconds) {
    return fromSecondsSince(unixEpoch, seconds);
}

std::string formatISO8601(Date date, bool withFractionalSeconds) {
    const std::int64_t micros = date.time_since_epoch().count();
    // Split without forming days * microsPerDay, which overflows near Date::min().
    std::int64_t days = micros / microsPerDay;
    std::int64_t microsOfDay = micros % microsPerDay;
    if (microsOfDay < 0) {
        microsOfDay += microsPerDay;
        --days;
    }
    const CivilDate civil = civilFromDays(days);
    const std::int64_t secondsOfDay = microsOfDay / microsPerSecond;

    std::string out;
    out.reserve(24);
    if (civil.year < 0) {
        out += '-';
    }
    appendDigits(out, civil.year < 0 ? -civil.year : civil.year, 4);
    out += '-';
    appendDigits(out, civil.month, 2);
    out += '-';
    appendDigits(out, civil.day, 2);
    out += 'T';
    appendDigits(out, secondsOfDay / 3'600, 2);
    out += ':';
    appendDigits(out, secondsOfDay / 60 % 60, 2);
    out += ':';
    appendDigits(out, secondsOfDay % 60, 2);
    if (withFractionalSeconds) {
        out += '.';
        appendDigits(out, microsOfDay % microsPerSecond / 1'000, 3);
    }
    out += 'Z';
    return out;
}

std::optional<Date> parseISO8601(std::string_view text, bool withFractionalSeconds) {
    std::size_t position = 0;
    const auto year = readDigits(text, position, 4);
    if (!year || !expect(text, position, '-')) {
        return std::nullopt;
    }
    const auto month = readDigits(text, position, 2);
    if (!month || !expect(text, position, '-')) {
        return std::nullopt;
    }
    const auto day = readDigits(text, position, 2);
    if (!day || !expect(text, position, 'T')) {
        return std::nullopt;
    }
    const auto hour = readDigits(text, position, 2);
    if (!hour || !expect(text, position, ':')) {
        return std::nullopt;
    }
    const auto minute = readDigits(text, position, 2);
    if (!minute || !expect(text, position, ':')) {
        return std::nullopt;
    }
    const auto second = readDigits(text, position, 2);
    if (!second) {
        return std::nullopt;
    }

    std::int64_t fractionMicros = 0;
    const bool hasFraction = expect(text, position, '.');
    if (hasFraction != withFractionalSeconds) {
        return std::nullopt;
    }
    if (hasFraction) {
        std::int64_t scale = 100'000;
        std::size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            fractionMicros += (text[position] - '0') * scale;
            scale /= 10;
            ++position;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
    }

    std::int64_t offsetMinutes = 0;
    if (expect(text, position, 'Z')) {
        // UTC.
    } else if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        const int sign = text[position] == '-' ? -1 : 1;
        ++position;
        const auto offsetHours = readDigits(text, position, 2);
        if (!offsetHours) {
            return std::nullopt;
        }
        expect(text, position, ':');
        const auto offsetMinutesPart = readDigits(text, position, 2);
        if (!offsetMinutesPart || *offsetHours > 23 || *offsetMinutesPart > 59) {
            return std::nullopt;
        }
        offsetMinutes = sign * (*offsetHours * 60 + *offsetMinutesPart);
    } else {
        return std::nullopt;
    }
    if (position != text.size()) {
        return std::nullopt;
    }

    const std::chrono::year_month_day civil{std::chrono::year{*year},
                                            std::chrono::month{static_cast<unsigned>(*month)},
                                            std::chrono::day{static_cast<unsigned>(*day)}};
    if (!civil.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const std::int64_t secondsOfDay = (*hour * 60 + *minute) * 60 + *second - offsetMinutes * 60;
    const Date date = Date{std::chrono::sys_days{civil}} +
                      std::chrono::microseconds(secondsOfDay * microsPerSecond + fractionMicros);
    // An offset can move an instant at either end of the four-digit years out of them; such a
    // date could be written but never read back, so it is not read either.
    static const Date earliest{std::chrono::sys_days{std::chrono::year{0} / 1 / 1}};
    static const Date pastLatest{std::chrono::sys_days{std::chrono::year{10000} / 1 / 1}};
    if (date < earliest || date >= pastLatest) {
        return std::nullopt;
    }
    return date;
}

} // namespace veltrane
