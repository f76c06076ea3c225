#pragma once

#include <optional>
#include <span>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/ReviewedReleaseIdentity.h"
#include "Veltrane/Model/ReviewedRepositoryRecognition.h"
#include "Veltrane/Model/UpdatePublisherIdentity.h"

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

// Whether the recognition governs the item (`ReviewedRepositoryRecognition.appliesTo`): the
// recognition is accepted (against the built-in table, or `table`); the item has exactly its
// bundle identifier, no team identifier and source `direct`; the item's effective catalog policy
// is `vendorManaged` without a user-trusted unsigned repository or invalid-signature source host;
// and the item offers no download (neither a download URL nor an expected digest).
[[nodiscard]] bool appliesTo(const ReviewedRepositoryRecognition& recognition,
                             const AppInventoryItem& item);
[[nodiscard]] bool appliesTo(const ReviewedRepositoryRecognition& recognition,
                             const AppInventoryItem& item,
                             std::span<const ReviewedRepositoryRow> table);

// The reviewed release stored for the installed copy while it still belongs to the recognition
// (`ReviewedRepositoryRecognition.matchingInstalledRelease`): the recognition applies, the
// installed version metadata carries a reviewed release identity that is one of the recognition's
// releases (all five fields equal), and the item's version and build are that release's bundle
// version and build. Reads nothing from disk.
[[nodiscard]] std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedRepositoryRecognition& recognition,
                         const AppInventoryItem& item);
[[nodiscard]] std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedRepositoryRecognition& recognition,
                         const AppInventoryItem& item,
                         std::span<const ReviewedRepositoryRow> table);

// Whether the identity names the item's application: both bundle identifiers, trimmed and
// lower-cased, are equal. (`UpdatePublisherIdentity.matchesBundleIdentifier`.)
[[nodiscard]] bool matchesBundleIdentifier(const UpdatePublisherIdentity& identity,
                                           const AppInventoryItem& item);

} // namespace veltrane
