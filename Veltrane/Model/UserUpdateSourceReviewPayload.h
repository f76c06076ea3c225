#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Model/UserUpdateSourceKind.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// A user-added update source reported to the maker's catalog for review. Inventory rows carry
// these in `submittedUserUpdateSources`.
struct UserUpdateSourceReviewPayload {
    UserUpdateSourceKind kind = UserUpdateSourceKind::homebrewCask;
    std::string value; // normalised: cask token, "owner/repo" or appcast address
    std::optional<std::string> applicationName;
    std::string bundleIdentifier;
    std::optional<std::string> installedVersion;
    Date submittedAt;

    bool operator==(const UserUpdateSourceReviewPayload&) const = default;
};

// Keys "kind", "value", "applicationName", "bundleIdentifier", "installedVersion", "submittedAt";
// the two optional ones are written only when present and may be missing, the others are
// required. The date uses the coder's date form (by default seconds since 2001).
void encodeJSON(JSONWriter& writer, const UserUpdateSourceReviewPayload& payload);
[[nodiscard]] UserUpdateSourceReviewPayload
decodeJSON(const JSONReader& reader, std::type_identity<UserUpdateSourceReviewPayload>);

} // namespace veltrane

template <>
struct std::hash<veltrane::UserUpdateSourceReviewPayload> {
    std::size_t operator()(const veltrane::UserUpdateSourceReviewPayload& value) const {
        return veltrane::hashFields(value.kind, value.value, value.applicationName,
                                    value.bundleIdentifier, value.installedVersion,
                                    value.submittedAt);
    }
};
