#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>

#include "Veltrane/Model/HomebrewAdoptionAssessment.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// Why a directly installed application that matches a cask is not moved under Homebrew. Stored on
// the inventory row; it counts only while `token` is the row's current candidate token.
struct HomebrewMigrationExplanation {
    std::string token;
    std::string detail;
    std::string title;
    HomebrewAdoptionAssessment::Status status = HomebrewAdoptionAssessment::Status::reviewRequired;

    bool operator==(const HomebrewMigrationExplanation&) const = default;
};

// Keys "token", "detail", "title", "status" (its raw value), all required.
void encodeJSON(JSONWriter& writer, const HomebrewMigrationExplanation& explanation);
[[nodiscard]] HomebrewMigrationExplanation
decodeJSON(const JSONReader& reader, std::type_identity<HomebrewMigrationExplanation>);

} // namespace veltrane

template <>
struct std::hash<veltrane::HomebrewMigrationExplanation> {
    std::size_t operator()(const veltrane::HomebrewMigrationExplanation& value) const {
        return veltrane::hashFields(value.token, value.detail, value.title, value.status);
    }
};
