#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// The publisher a catalog entry declares for an application whose releases are published on
// GitHub and signed by a Developer ID team. Carried by inventory items and catalog entries, and
// stored, so every field is written and read back.
struct UpdatePublisherIdentity {
    std::string bundleIdentifier;         // trimmed
    std::string teamIdentifier;           // 10 ASCII capital letters and digits
    std::int64_t githubRepositoryID = 0;  // at least 1
    std::string githubRepositoryFullName; // "owner/repository"

    bool operator==(const UpdatePublisherIdentity&) const = default;
};

// A JSON object with all four keys required; the repository ID is a JSON integer.
void encodeJSON(JSONWriter& writer, const UpdatePublisherIdentity& identity);
[[nodiscard]] UpdatePublisherIdentity decodeJSON(const JSONReader& reader,
                                                 std::type_identity<UpdatePublisherIdentity>);

} // namespace veltrane

template <>
struct std::hash<veltrane::UpdatePublisherIdentity> {
    std::size_t operator()(const veltrane::UpdatePublisherIdentity& identity) const {
        return veltrane::hashFields(identity.bundleIdentifier, identity.teamIdentifier,
                                    identity.githubRepositoryID, identity.githubRepositoryFullName);
    }
};
