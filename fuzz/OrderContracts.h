#pragma once

// The laws every version order must keep, checked on the values a harness drew from its input:
// reflexive equality, antisymmetry and transitivity (of "not after", of equality and of "before").
// A sort on an order that breaks them is undefined behaviour, and an update check built on one
// can offer an older release as newer.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"

namespace veltrane::fuzz {

// How far an order must be transitive. The package orders are total preorders (`full`). The
// application's version comparator is not, as its rules are written: texts that compare equal to
// a third may differ from each other ("1.2 (45)" and "1.2.0" both equal "1.2"; "a" and "b" both
// equal "0"), and a malformed build label read as further numbers ("2.4 (4") can sit between a
// version and the same version with a build ("2.4" < "2.4 (4" < "2.4 (63)" yet "2.4" equals
// "2.4 (63)"). Every sort of version texts therefore goes through the stable merge order, which is
// well defined on such a comparison; the harness then checks what the rules do promise.
enum class Transitivity { full, strictChains, none };

// `compare(a, b)` is negative, zero or positive; `describe(a)` names a value in messages.
template <class Value, class Compare, class Describe>
void checkOrderLaws(std::string_view harness, std::string_view order,
                    const std::vector<Value>& values, Compare&& compare, Describe&& describe,
                    Transitivity transitivity = Transitivity::full) {
    const auto sign = [&](const Value& a, const Value& b) {
        const int result = compare(a, b);
        return (result > 0) - (result < 0);
    };
    const auto relation = [&](const Value& a, const Value& b) {
        const int s = sign(a, b);
        return describe(a) + (s < 0 ? " < " : s > 0 ? " > " : " == ") + describe(b);
    };
    for (const auto& a : values) {
        expect(sign(a, a) == 0, harness,
               [&] { return std::string(order) + ": not equal to itself: " + relation(a, a); });
        for (const auto& b : values) {
            expect(sign(a, b) == -sign(b, a), harness, [&] {
                return std::string(order) + ": not antisymmetric: " + relation(a, b) + " but " +
                       relation(b, a);
            });
            for (const auto& c : values) {
                const int ab = sign(a, b);
                const int bc = sign(b, c);
                const bool checked = transitivity == Transitivity::full ? (ab <= 0 && bc <= 0)
                                     : transitivity == Transitivity::strictChains
                                         ? (ab < 0 && bc < 0)
                                         : false;
                if (checked) {
                    const int expected = (ab < 0 || bc < 0) ? -1 : 0;
                    expect(sign(a, c) == expected, harness, [&] {
                        return std::string(order) + ": not transitive: " + relation(a, b) + ", " +
                               relation(b, c) + ", yet " + relation(a, c);
                    });
                }
            }
        }
    }
}

// A text quoted for messages, with bytes outside printable ASCII escaped.
[[nodiscard]] inline std::string quoted(std::string_view text) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 15];
        } else {
            result += c;
        }
    }
    return result + "\"";
}

} // namespace veltrane::fuzz
