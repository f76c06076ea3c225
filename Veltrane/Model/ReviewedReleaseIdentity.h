#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// One reviewed release of an application, pinned by its code-directory hash and versions. An
// ad-hoc-signed release has no team identifier.
struct ReviewedReleaseIdentity {
    std::string codeDirectoryHash; // 40 lower-case hexadecimal digits
    std::string releaseVersion;    // the publisher's release version
    std::string bundleVersion;     // CFBundleShortVersionString
    std::string bundleBuild;       // CFBundleVersion
    std::optional<std::string> teamIdentifier;

    bool operator==(const ReviewedReleaseIdentity&) const = default;
};

// One reviewed change of publishing for one application: from releases signed by a developer
// team to ad-hoc-signed GitHub release assets. It pins every reviewed release and the one target
// release by its download and digest.
struct ReviewedReleaseIdentityPolicy {
    std::string bundleIdentifier;
    std::string repository; // "owner/name"
    std::int64_t repositoryID = 0;
    std::optional<std::string> allowedPreviousTeamIdentifier;
    std::string targetReleaseVersion;
    std::string targetBundleVersion;
    std::string targetBundleBuild;
    std::string targetArchiveSHA256; // 64 lower-case hexadecimal digits
    URL targetDownloadURL;
    std::vector<ReviewedReleaseIdentity> releases; // the target release included, in order

    bool operator==(const ReviewedReleaseIdentityPolicy&) const = default;
};

// JSON objects keyed by the field names; only the optional team identifiers may be missing (and
// are omitted when absent).
void encodeJSON(JSONWriter& writer, const ReviewedReleaseIdentity& identity);
[[nodiscard]] ReviewedReleaseIdentity decodeJSON(const JSONReader& reader,
                                                 std::type_identity<ReviewedReleaseIdentity>);
void encodeJSON(JSONWriter& writer, const ReviewedReleaseIdentityPolicy& policy);
[[nodiscard]] ReviewedReleaseIdentityPolicy
decodeJSON(const JSONReader& reader, std::type_identity<ReviewedReleaseIdentityPolicy>);

} // namespace veltrane

template <>
struct std::hash<veltrane::ReviewedReleaseIdentity> {
    std::size_t operator()(const veltrane::ReviewedReleaseIdentity& identity) const {
        return veltrane::hashFields(identity.codeDirectoryHash, identity.releaseVersion,
                                    identity.bundleVersion, identity.bundleBuild,
                                    identity.teamIdentifier);
    }
};

template <>
struct std::hash<veltrane::ReviewedReleaseIdentityPolicy> {
    std::size_t operator()(const veltrane::ReviewedReleaseIdentityPolicy& policy) const {
        return veltrane::hashFields(policy.bundleIdentifier, policy.repository, policy.repositoryID,
                                    policy.allowedPreviousTeamIdentifier,
                                    policy.targetReleaseVersion, policy.targetBundleVersion,
                                    policy.targetBundleBuild, policy.targetArchiveSHA256,
                                    policy.targetDownloadURL, policy.releases);
    }
};
