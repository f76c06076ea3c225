#pragma once

// What the inventory restores from the store at launch, and the correction of install records
// that an earlier release wrote wrongly.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ReviewedReleaseIdentity.h"
#include "Veltrane/Persistence/ModelContainer.h"

namespace veltrane {

// The hexadecimal code-directory hash of the bundle at a path when its code signature validates;
// absent otherwise.
using CodeDirectoryHashReader =
    std::function<std::optional<std::string>(const std::filesystem::path& bundlePath)>;

// Whether a reviewed release-identity policy applies to the update an item is offered.
using ReviewedReleaseOfferCheck =
    std::function<bool(const ReviewedReleaseIdentityPolicy&, const AppInventoryItem&)>;

// What the repair asks of the publisher-trust and code-signing areas.
struct MistakenInstallRepairCollaborators {
    // A policy applies only when this build accepts it, and this build carries no accepted
    // reviewed policy: by default no offer counts as covered and nothing is repaired.
    ReviewedReleaseOfferCheck coversOffer = [](const ReviewedReleaseIdentityPolicy&,
                                               const AppInventoryItem&) { return false; };
    // Supplied by the caller; without one no hash can be read and nothing is repaired.
    CodeDirectoryHashReader readCodeDirectoryHash{};
};

// Corrects verified installs that were recorded for an application whose installed copy is still
// a reviewed release older than its policy's target (an earlier release took the application's
// own version labels for an upgrade): the install's operation and statistics records become
// "Failed", the statistics kind "noVerifiedChange", and the application's `installedUpdateAt`
// falls back to its latest remaining verified install when it came from a corrected one. Reads
// statistics and operations only when some record has a reviewed release-identity policy; saves
// once, only when it corrected something. Throws what a fetch or the save throws.
void repairMistakenVerifiedInstalls(ModelContext& context,
                                    const MistakenInstallRepairCollaborators& collaborators);

// One item per application for its latest successful update (an install the application
// verified, or an update observed outside it or through Homebrew), newest first; an item without
// an update date sorts last. Applications without a stored record are left out. Only reads.
[[nodiscard]] std::vector<AppInventoryItem> loadRecentlyUpdatedApplications(ModelContext& context);

} // namespace veltrane
