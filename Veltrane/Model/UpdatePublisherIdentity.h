#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// "owner/repository": the trimmed text split on "/" with empty pieces dropped (so doubled and
// trailing slashes do not count); exactly two pieces, neither "." nor "..". None otherwise.
[[nodiscard]] std::optional<std::string> normalizedGitHubRepositoryFullName(std::string_view text);

// The identity with its values checked: a bundle identifier that is not blank (trimmed), a team
// identifier of 10 ASCII letters and digits (trimmed, upper-cased), a repository ID of at least 1
// and a repository name that normalizes. None when any check fails.
[[nodiscard]] std::optional<UpdatePublisherIdentity>
makeUpdatePublisherIdentity(std::string_view bundleIdentifier, std::string_view teamIdentifier,
                            std::int64_t githubRepositoryID, std::string_view repositoryFullName);

} // namespace veltrane

template <>
struct std::hash<veltrane::UpdatePublisherIdentity> {
    std::size_t operator()(const veltrane::UpdatePublisherIdentity& identity) const {
        return veltrane::hashFields(identity.bundleIdentifier, identity.teamIdentifier,
                                    identity.githubRepositoryID, identity.githubRepositoryFullName);
    }
};
