#pragma once

#include <optional>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Updates/ReviewedReleaseIdentity.h"
#include "Veltrane/Updates/ReviewedRepositoryRecognition.h"
#include "Veltrane/Updates/UpdatePublisherIdentity.h"

namespace veltrane {

// Publisher trust: reviewed releases, reviewed publishers and the user's recorded trust.
//
// The reviewed records' own rules on an item (`ReviewedReleaseIdentityPolicy.lookup`,
// `ReviewedRepositoryRecognition.appliesTo`, ...) are free functions here that take the record and
// the item, so the records stay plain values and this header needs only the item's forward
// declaration.

// Answers as for an application of another publisher until the reviewed audio publisher route is
// built.
[[nodiscard]] bool qualifiesAmazingSlowDownerDirectUpdate(const AppInventoryItem& item);

// Applies no reviewed release-identity policy until publisher trust is built.
// (`ReviewedReleaseIdentityPolicy.lookup`.)
[[nodiscard]] bool lookup(const AppInventoryItem& item,
                          const ReviewedReleaseIdentityPolicy& policy);

// Finds no reviewed installed release until publisher trust is built.
// (`ReviewedReleaseIdentityPolicy.matchingInstalledRelease`.)
[[nodiscard]] std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedReleaseIdentityPolicy& policy, const AppInventoryItem& item);

// Recognises no repository until publisher trust is built.
// (`ReviewedRepositoryRecognition.appliesTo`.)
[[nodiscard]] bool appliesTo(const ReviewedRepositoryRecognition& recognition,
                             const AppInventoryItem& item);

// Finds no reviewed installed release until publisher trust is built.
// (`ReviewedRepositoryRecognition.matchingInstalledRelease`.)
[[nodiscard]] std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedRepositoryRecognition& recognition,
                         const AppInventoryItem& item);

// Whether the identity names the item's application: both bundle identifiers, trimmed and
// lower-cased, are equal. (`UpdatePublisherIdentity.matchesBundleIdentifier`.)
[[nodiscard]] bool matchesBundleIdentifier(const UpdatePublisherIdentity& identity,
                                           const AppInventoryItem& item);

} // namespace veltrane
