#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Model/UserUpdateSourceKind.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// One update source the user attached to one installed application.
struct UserUpdateSourceRecord {
    // The `id` of the inventory item; for an application bundle its path.
    std::string applicationID;
    std::string bundleIdentifier;
    std::optional<std::string> applicationName{};
    std::optional<std::string> installedVersion{};
    UserUpdateSourceKind kind = UserUpdateSourceKind::homebrewCask;
    // Normalised: a cask token, "owner/repo" or an appcast address.
    std::string value;
    Date createdAt{};
    Date updatedAt{};
    std::optional<Date> submittedForReviewAt{};

    bool operator==(const UserUpdateSourceRecord&) const = default;

    // `applicationID` + "|" + the kind's raw value: one source of each kind per application.
    [[nodiscard]] std::string id() const;
};

// Keys are the field names in order; "applicationName", "installedVersion" and
// "submittedForReviewAt" may be missing, the others are required.
void encodeJSON(JSONWriter& writer, const UserUpdateSourceRecord& record);
[[nodiscard]] UserUpdateSourceRecord decodeJSON(const JSONReader& reader,
                                                std::type_identity<UserUpdateSourceRecord>);

} // namespace veltrane

template <>
struct std::hash<veltrane::UserUpdateSourceRecord> {
    std::size_t operator()(const veltrane::UserUpdateSourceRecord& value) const {
        return veltrane::hashFields(value.applicationID, value.bundleIdentifier,
                                    value.applicationName, value.installedVersion, value.kind,
                                    value.value, value.createdAt, value.updatedAt,
                                    value.submittedForReviewAt);
    }
};
