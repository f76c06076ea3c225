// How the evidence about one installed copy becomes one decision.
#include <algorithm>
#include <utility>

#include "Veltrane/Model/UpdateEvidence.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Authority = UpdateEvidence::Authority;
using Claim = UpdateEvidence::Claim;

// Three-way results below are negative when the first operand ranks first.
template <class T>
int higherFirst(T a, T b) {
    if (a == b) {
        return 0;
    }
    return a > b ? -1 : 1;
}

int rawHigherFirst(auto a, auto b) {
    return higherFirst(toRawValue(a), toRawValue(b));
}

// Present texts ordered by the version comparator; present before missing.
ComparisonResult compareOptionalVersions(const std::optional<std::string>& a,
                                         const std::optional<std::string>& b) {
    if (a && b) {
        return AppVersionComparator::compare(*a, *b);
    }
    if (a) {
        return ComparisonResult::orderedDescending;
    }
    if (b) {
        return ComparisonResult::orderedAscending;
    }
    return ComparisonResult::orderedSame;
}

// Newer first: a negative result when `a` is the newer one.
int newerFirst(ComparisonResult aAgainstB) {
    return -toRawValue(aAgainstB);
}

// A missing time counts as the earliest possible one.
int laterFirst(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (a == b) {
        return 0;
    }
    if (!a) {
        return 1;
    }
    if (!b) {
        return -1;
    }
    return *a > *b ? -1 : 1;
}

bool isUsable(const UpdateEvidence& evidence) {
    return !evidence.errorDescription && evidence.claim != Claim::unknown;
}

int usabilityTier(const UpdateEvidence& evidence) {
    if (evidence.errorDescription) {
        return 0;
    }
    return evidence.claim == Claim::unknown ? 1 : 2;
}

bool isOwnedUnreviewedUpdateClaim(const UpdateEvidence& evidence) {
    return evidence.authority == Authority::ownedSource &&
           evidence.claim == Claim::updateAvailable &&
           evidence.updateAuthority == UpdateEvidence::UpdateAuthority::none;
}

bool claimsCurrentByCatalogEquivalence(const UpdateEvidence& evidence) {
    return evidence.claim == Claim::current &&
           evidence.reasonCode == UpdateEvidence::ReasonCode::catalogVersionEquivalence;
}

int compareForSelection(const UpdateEvidence& a, const UpdateEvidence& b) {
    if (const int tier = higherFirst(usabilityTier(a), usabilityTier(b)); tier != 0) {
        return tier;
    }
    if (const int byWeight = higherFirst(weight(a.authority), weight(b.authority)); byWeight != 0) {
        return byWeight;
    }
    if (a.authority != b.authority) {
        // Only a reviewed and an owned source get here: they weigh the same.
        if (isOwnedUnreviewedUpdateClaim(a) || isOwnedUnreviewedUpdateClaim(b)) {
            return rawHigherFirst(a.authority, b.authority);
        }
        if (const int byVersion =
                newerFirst(compareOptionalVersions(a.latestVersion, b.latestVersion));
            byVersion != 0) {
            return byVersion;
        }
        return rawHigherFirst(a.authority, b.authority);
    }
    if (const int byOffer = newerFirst(UpdateEvidence::compareOfferedVersion(a, b)); byOffer != 0) {
        return byOffer;
    }
    if (const int byEquivalence =
            higherFirst(claimsCurrentByCatalogEquivalence(a), claimsCurrentByCatalogEquivalence(b));
        byEquivalence != 0) {
        return byEquivalence;
    }
    if (const int byOwnership = rawHigherFirst(a.sourceOwnership, b.sourceOwnership);
        byOwnership != 0) {
        return byOwnership;
    }
    if (const int byUpdateAuthority = rawHigherFirst(a.updateAuthority, b.updateAuthority);
        byUpdateAuthority != 0) {
        return byUpdateAuthority;
    }
    if (const int byTime = laterFirst(a.checkedAt, b.checkedAt); byTime != 0) {
        return byTime;
    }
    if (const int byClaim = rawHigherFirst(a.claim, b.claim); byClaim != 0) {
        return byClaim;
    }
    return text::localizedStandardCompare(a.sourceID, b.sourceID);
}

int compareForOwnership(const UpdateEvidence& a, const UpdateEvidence& b) {
    if (const int byOwnership = rawHigherFirst(a.sourceOwnership, b.sourceOwnership);
        byOwnership != 0) {
        return byOwnership;
    }
    if (const int byAuthority = rawHigherFirst(a.authority, b.authority); byAuthority != 0) {
        return byAuthority;
    }
    if (const int byTime = laterFirst(a.checkedAt, b.checkedAt); byTime != 0) {
        return byTime;
    }
    return text::localizedStandardCompare(a.sourceID, b.sourceID);
}

// The first element after a stable insertion sort by `before`. The selection order is not a
// strict weak order (its reviewed-against-owned step can rank three pieces of evidence in a
// circle), which the library's sorts do not allow; an insertion sort stays well defined for any
// order, keeps equal elements in input order and suits the handful of sources an item has.
template <class Before>
std::optional<UpdateEvidence> firstAfterStableSort(std::vector<const UpdateEvidence*> order,
                                                   Before before) {
    if (order.empty()) {
        return std::nullopt;
    }
    for (std::size_t index = 1; index < order.size(); ++index) {
        for (std::size_t position = index;
             position > 0 && before(*order[position], *order[position - 1]); --position) {
            std::swap(order[position], order[position - 1]);
        }
    }
    return *order.front();
}

bool sharesArchitecture(const std::set<std::string>& a, const std::set<std::string>& b) {
    if (a.empty() || b.empty()) {
        return true;
    }
    return std::any_of(a.begin(), a.end(),
                       [&](const std::string& name) { return b.contains(name); });
}

} // namespace

ComparisonResult UpdateEvidence::compareOfferedVersion(const UpdateEvidence& a,
                                                       const UpdateEvidence& b) {
    const auto byVersion = compareOptionalVersions(a.latestVersion, b.latestVersion);
    if (byVersion != ComparisonResult::orderedSame) {
        return byVersion;
    }
    return compareOptionalVersions(a.latestBuild, b.latestBuild);
}

bool UpdateEvidence::selectionOrder(const UpdateEvidence& a, const UpdateEvidence& b) {
    return compareForSelection(a, b) < 0;
}

bool UpdateEvidence::ownershipOrder(const UpdateEvidence& a, const UpdateEvidence& b) {
    return compareForOwnership(a, b) < 0;
}

bool UpdateEvidence::claimsConflict(const std::vector<UpdateEvidence>& usable,
                                    const std::optional<UpdateEvidence>& selected) {
    const auto claims = [&](Claim claim) {
        return std::any_of(usable.begin(), usable.end(),
                           [&](const UpdateEvidence& evidence) { return evidence.claim == claim; });
    };
    if (!claims(Claim::current) || !claims(Claim::updateAvailable)) {
        return false;
    }
    if (!selected || selected->claim != Claim::updateAvailable) {
        return true;
    }
    return std::any_of(usable.begin(), usable.end(), [&](const UpdateEvidence& evidence) {
        return evidence.claim == Claim::current &&
               (weight(evidence.authority) > weight(selected->authority) ||
                compareOfferedVersion(evidence, *selected) != ComparisonResult::orderedAscending);
    });
}

UpdateDecision UpdateEvidence::group(const InstalledArtifact& artifact,
                                     const std::vector<UpdateEvidence>& evidence) {
    std::vector<const UpdateEvidence*> candidates;
    for (const auto& entry : evidence) {
        if (entry.artifactID == artifact.id && entry.isPlatformCompatible &&
            (!entry.installedArtifact || *entry.installedArtifact == artifact) &&
            sharesArchitecture(entry.compatibleArchitectures, artifact.architectures)) {
            candidates.push_back(&entry);
        }
    }
    std::vector<UpdateEvidence> usable;
    for (const auto* candidate : candidates) {
        if (isUsable(*candidate)) {
            usable.push_back(*candidate);
        }
    }
    UpdateDecision decision;
    decision.selectedEvidence = firstAfterStableSort(candidates, &UpdateEvidence::selectionOrder);
    decision.sourceOwnershipEvidence =
        firstAfterStableSort(candidates, &UpdateEvidence::ownershipOrder);
    decision.hasConflictingClaims = claimsConflict(usable, decision.selectedEvidence);
    return decision;
}

} // namespace veltrane
