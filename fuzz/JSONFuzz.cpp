// JSON text from outside: reading never lets a library exception through, and what was read
// writes and reads back as the same tree, in every output form (compact, pretty, sorted keys,
// slashes unescaped). Numbers compare by value: "-0" reads back as the integer 0.

#include <cmath>

#include "Veltrane/Support/JSON.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::JSON;
using veltrane::JSONCodingOptions;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "JSON";

bool isFinite(const JSON& json) {
    if (json.is_number_float()) {
        return std::isfinite(json.get<double>());
    }
    if (json.is_structured()) {
        for (const auto& element : json) {
            if (!isFinite(element)) {
                return false;
            }
        }
    }
    return true;
}

// The same tree; numbers by value whatever their JSON type ("3.0" is written "3"); object keys
// in order unless `anyKeyOrder`.
bool same(const JSON& a, const JSON& b, bool anyKeyOrder) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float()) {
            return a.get<double>() == b.get<double>();
        }
        const auto negative = [](const JSON& n) {
            return !n.is_number_unsigned() && n.get<std::int64_t>() < 0;
        };
        if (negative(a) || negative(b)) {
            return negative(a) && negative(b) && a.get<std::int64_t>() == b.get<std::int64_t>();
        }
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i], b[i], anyKeyOrder)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j) {
            if (anyKeyOrder) {
                const auto found = b.find(i.key());
                if (found == b.end() || !same(i.value(), *found, anyKeyOrder)) {
                    return false;
                }
            } else if (i.key() != j.key() || !same(i.value(), j.value(), anyKeyOrder)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

void roundTrip(const JSON& json, const JSONCodingOptions& options, std::string_view form) {
    const std::string text = veltrane::serializeJSON(json, options);
    JSON reread;
    try {
        reread = veltrane::parseJSON(text);
    } catch (const veltrane::JSONDecodingError& error) {
        veltrane::fuzz::contractBroken(harness, std::string(form) + " output does not read back: " +
                                                    error.what() + "\n" + text);
    }
    expect(same(json, reread, options.sortedKeys), harness, [&] {
        return std::string(form) + " round trip changed the tree\nbefore: " + json.dump() +
               "\nwritten: " + text + "\nafter: " + reread.dump();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JSON json;
    try {
        json = veltrane::parseJSON(veltrane::fuzz::asText(data, size));
    } catch (const veltrane::JSONDecodingError&) {
        return 0;
    }
    if (!isFinite(json)) {
        // Numbers beyond the double range read as infinities, which JSON cannot write.
        try {
            (void)veltrane::serializeJSON(json);
        } catch (const veltrane::JSONEncodingError&) {
            return 0;
        }
        veltrane::fuzz::contractBroken(harness, "a non-finite number was written: " + json.dump());
    }
    roundTrip(json, {}, "compact");
    roundTrip(json, {.prettyPrinted = true}, "pretty");
    roundTrip(json, {.sortedKeys = true}, "sorted");
    roundTrip(json, {.withoutEscapingSlashes = true}, "slashes unescaped");
    return 0;
}
