#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace veltrane {

// Enumerations with raw values: next to the enumeration, in its namespace, provide
//
//   std::string_view toRawValue(Kind kind);                                   // or an integer
//   std::optional<Kind> fromRawValue(std::string_view raw, std::type_identity<Kind>);
//
// (with an integer raw type the second takes std::int64_t). JSON coding and every other reader
// find them by argument-dependent lookup. A table writes both in three lines:
//
//   inline constexpr auto kindRawValues =
//       makeRawValueTable<Kind>({{Kind::application, "app"}, {Kind::package, "pkg"}});
//   inline std::string_view toRawValue(Kind kind) { return kindRawValues.toRaw(kind); }
//   inline std::optional<Kind> fromRawValue(std::string_view raw, std::type_identity<Kind>) {
//       return kindRawValues.fromRaw(raw);
//   }

// The cases of an enumeration with their raw values, in declaration order.
template <class E, class Raw, std::size_t N>
class RawValueTable {
public:
    constexpr explicit RawValueTable(const std::pair<E, Raw> (&cases)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            cases_[i] = cases[i];
        }
    }

    // The raw value of a case; throws std::invalid_argument for a value that is no case (only a
    // cast from a bad integer makes one).
    [[nodiscard]] constexpr Raw toRaw(E value) const {
        for (const auto& [caseValue, raw] : cases_) {
            if (caseValue == value) {
                return raw;
            }
        }
        throw std::invalid_argument("enumeration value without a raw value");
    }

    // The case whose raw value equals `raw` exactly (case-sensitive); absent otherwise.
    [[nodiscard]] constexpr std::optional<E> fromRaw(Raw raw) const {
        for (const auto& [caseValue, caseRaw] : cases_) {
            if (caseRaw == raw) {
                return caseValue;
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] constexpr const std::array<std::pair<E, Raw>, N>& cases() const { return cases_; }

private:
    std::array<std::pair<E, Raw>, N> cases_{};
};

template <class E, class Raw = std::string_view, std::size_t N>
[[nodiscard]] constexpr RawValueTable<E, Raw, N>
makeRawValueTable(const std::pair<E, Raw> (&cases)[N]) {
    return RawValueTable<E, Raw, N>(cases);
}

// `fromRawValue(raw, std::type_identity<E>{})` found by argument-dependent lookup, spelled
// `enumFromRawValue<Kind>("app")`.
template <class E, class Raw>
[[nodiscard]] std::optional<E> enumFromRawValue(const Raw& raw) {
    return fromRawValue(raw, std::type_identity<E>{});
}

} // namespace veltrane
