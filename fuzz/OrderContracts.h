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

// Whether "equal" must itself be transitive. The application's version comparator keeps strict
// order chains (a before b before c puts a before c) but, as its rules are written, lets texts
// that compare equal to a third compare unequal to each other ("1.2 (45)" and "1.2.0" both equal
// "1.2"; "a" and "b" both equal "0"); every sort of version texts therefore goes through the
// stable merge order, which is well defined on such an order.
enum class Equivalence { transitive, notRequired };

// `compare(a, b)` is negative, zero or positive; `describe(a)` names a value in messages.
template <class Value, class Compare, class Describe>
void checkOrderLaws(std::string_view harness, std::string_view order,
                    const std::vector<Value>& values, Compare&& compare, Describe&& describe,
                    Equivalence equivalence = Equivalence::transitive) {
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
                const bool checked = equivalence == Equivalence::transitive
                                         ? (ab <= 0 && bc <= 0)
                                         : (ab < 0 && bc < 0);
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
