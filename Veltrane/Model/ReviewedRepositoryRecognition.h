#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/ReviewedReleaseIdentity.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// The only signing policy a recognition may state: the reviewed builds carry a valid ad-hoc
// signature.
inline constexpr std::string_view reviewedRepositoryValidAdHocSigningPolicy = "valid_adhoc";
// Bounds every walk over a recognition's releases.
inline constexpr std::size_t reviewedRepositoryMaximumReleaseCount = 128;

// One application whose team-less GitHub builds may be recognised, with its repository as
// reviewed. A row only takes part once all three reviewed values are filled in.
struct ReviewedRepositoryRow {
    std::string_view application;
    std::string_view bundleIdentifier; // matched exactly
    std::string_view repository;       // "owner/name"
    std::optional<std::int64_t> repositoryID;

    [[nodiscard]] bool isComplete() const {
        return !bundleIdentifier.empty() && !repository.empty() && repositoryID.has_value();
    }
};

// The applications this build accepts recognitions for.
[[nodiscard]] std::span<const ReviewedRepositoryRow> builtInReviewedRepositoryRows();

// For one application distributed only as ad-hoc-signed builds from a GitHub repository: the
// repository and every reviewed build, so an installed team-less copy can be recognised as one
// of them. Arrives in catalog update policies.
struct ReviewedRepositoryRecognition {
    std::string bundleIdentifier;
    std::string repository; // "owner/name"
    std::int64_t repositoryID = 0;
    std::string signingPolicy;
    std::vector<ReviewedReleaseIdentity> releases; // in the order given

    bool operator==(const ReviewedRepositoryRecognition&) const = default;

    // Whether this recognition may be used at all: `table` has a complete row for exactly this
    // bundle identifier with the same repository and repository ID, the signing policy is
    // "valid_adhoc", and there are 1 to 128 releases with distinct code-directory hashes, each
    // team-less, with its release version equal to its bundle version and every value well
    // formed. Never throws.
    [[nodiscard]] bool isAccepted() const;
    [[nodiscard]] bool isAccepted(std::span<const ReviewedRepositoryRow> table) const;
};

// A JSON object keyed by the field names; all five keys are required.
void encodeJSON(JSONWriter& writer, const ReviewedRepositoryRecognition& recognition);
[[nodiscard]] ReviewedRepositoryRecognition
decodeJSON(const JSONReader& reader, std::type_identity<ReviewedRepositoryRecognition>);

} // namespace veltrane

template <>
struct std::hash<veltrane::ReviewedRepositoryRecognition> {
    std::size_t operator()(const veltrane::ReviewedRepositoryRecognition& recognition) const {
        return veltrane::hashFields(recognition.bundleIdentifier, recognition.repository,
                                    recognition.repositoryID, recognition.signingPolicy,
                                    recognition.releases);
    }
};
