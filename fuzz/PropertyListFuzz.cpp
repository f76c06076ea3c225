// Property lists from outside (Info.plist files, preferences, receipts): reading never crashes or
// lets an unexpected exception through, and whatever was read writes and reads back as the same
// value (exactly in binary form; with dates to the whole second in XML form).

#include <chrono>
#include <cmath>
#include <cstring>

#include "Veltrane/Support/PropertyList.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::PropertyListError;
using veltrane::PropertyListFormat;
using veltrane::PropertyListValue;
using veltrane::fuzz::contractBroken;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "PropertyList";

// Equality that also holds for the same NaN, and optionally compares dates to the second.
bool same(const PropertyListValue& a, const PropertyListValue& b, bool datesToSecond) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case PropertyListValue::Type::real: {
        const double x = *a.asReal();
        const double y = *b.asReal();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case PropertyListValue::Type::date:
        if (datesToSecond) {
            return std::chrono::floor<std::chrono::seconds>(*a.asDate()) ==
                   std::chrono::floor<std::chrono::seconds>(*b.asDate());
        }
        return a == b;
    case PropertyListValue::Type::array: {
        const auto& x = *a.asArray();
        const auto& y = *b.asArray();
        if (x.size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i], datesToSecond)) {
                return false;
            }
        }
        return true;
    }
    case PropertyListValue::Type::dictionary: {
        const auto& x = *a.asDictionary();
        const auto& y = *b.asDictionary();
        if (x.size() != y.size()) {
            return false;
        }
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !same(i->second, j->second, datesToSecond)) {
                return false;
            }
        }
        return true;
    }
    default:
        return a == b;
    }
}

void roundTrip(const PropertyListValue& value, PropertyListFormat format) {
    const bool xml = format == PropertyListFormat::xml;
    veltrane::Data written;
    try {
        written = PropertyListValue::serialize(value, format);
    } catch (const PropertyListError& error) {
        // Text with a NUL or deeper nesting than the limit may be read but not written.
        expect(error.kind() == PropertyListError::Kind::unsupportedValue ||
                   error.kind() == PropertyListError::Kind::tooDeep,
               harness, [&] { return std::string("writing failed: ") + error.what(); });
        return;
    }
    PropertyListValue reread;
    try {
        reread = PropertyListValue::parse(written);
    } catch (const PropertyListError& error) {
        contractBroken(harness, std::string(xml ? "XML" : "binary") +
                                    " output does not read back: " + error.what() +
                                    "\nvalue: " + value.description());
    }
    expect(same(value, reread, xml), harness, [&] {
        return std::string(xml ? "XML" : "binary") +
               " round trip changed the value\nbefore: " + value.description() +
               "\nafter:  " + reread.description();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    PropertyListValue value;
    try {
        value = PropertyListValue::parse(bytes);
    } catch (const PropertyListError&) {
        return 0;
    }
    (void)value.description();
    roundTrip(value, PropertyListFormat::binary);
    roundTrip(value, PropertyListFormat::xml);

    bool isDictionary = false;
    try {
        (void)PropertyListValue::parseDictionary(bytes);
        isDictionary = true;
    } catch (const PropertyListError& error) {
        expect(error.kind() == PropertyListError::Kind::notADictionary, harness,
               [&] { return std::string("second reading failed: ") + error.what(); });
    }
    expect(isDictionary == value.isDictionary(), harness,
           [] { return std::string("parseDictionary disagrees with parse about the root"); });
    return 0;
}
