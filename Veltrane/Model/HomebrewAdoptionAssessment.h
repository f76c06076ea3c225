#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The readiness verdict of one inventory row for a Homebrew adoption.
struct HomebrewAdoptionAssessment {
    // In this order: the first three are still on the way to migration, the last two are not
    // offered.
    enum class Status { ready, actionRequired, updateFirst, reviewRequired, blocked };

    Status status = Status::blocked;
    std::string title;
    std::string detail;
    bool allowsAdoption = false;
    bool requiresConfirmation = false;

    bool operator==(const HomebrewAdoptionAssessment&) const = default;
};

inline constexpr auto homebrewAdoptionStatusRawValues =
    makeRawValueTable<HomebrewAdoptionAssessment::Status>({
        {HomebrewAdoptionAssessment::Status::ready, "ready"},
        {HomebrewAdoptionAssessment::Status::actionRequired, "actionRequired"},
        {HomebrewAdoptionAssessment::Status::updateFirst, "updateFirst"},
        {HomebrewAdoptionAssessment::Status::reviewRequired, "reviewRequired"},
        {HomebrewAdoptionAssessment::Status::blocked, "blocked"},
    });
inline std::string_view toRawValue(HomebrewAdoptionAssessment::Status value) {
    return homebrewAdoptionStatusRawValues.toRaw(value);
}
inline std::optional<HomebrewAdoptionAssessment::Status>
fromRawValue(std::string_view raw, std::type_identity<HomebrewAdoptionAssessment::Status>) {
    return homebrewAdoptionStatusRawValues.fromRaw(raw);
}

} // namespace veltrane

template <>
struct std::hash<veltrane::HomebrewAdoptionAssessment> {
    std::size_t operator()(const veltrane::HomebrewAdoptionAssessment& value) const {
        return veltrane::hashFields(value.status, value.title, value.detail, value.allowsAdoption,
                                    value.requiresConfirmation);
    }
};
