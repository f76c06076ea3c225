#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

// Publisher package downloads the curated catalog holds back while they are under review, or
// while the installed copy does not carry the reviewed publisher's team identifier.

// The user-facing sentence of a blocked item; also the check error written into a blocked item.
inline constexpr std::string_view catalogPackageContainmentMessage =
    "This package is blocked while its publisher download is being reviewed. No update will be "
    "downloaded or installed.";

class CatalogPackageContainmentError : public Error {
public:
    enum class Kind { blocked };
    CatalogPackageContainmentError();
    [[nodiscard]] Kind kind() const { return Kind::blocked; }
};

// One row of the reviewed packaged applications: the team identifier the installed copy must
// carry ("" = no team identifier; absent = the reviewed value is not configured in this build,
// which blocks, since nothing can be confirmed) and what else the row requires.
struct ReviewedPackagedApplication {
    enum class Group {
        teamOnly,
        noOffer,
        noDirectDownload,
        unsignedVendorQualification,
        runtimeOwnerQualification
    };
    std::optional<std::string_view> teamIdentifier;
    Group group = Group::teamOnly;
};

// The bundle identifiers of the two reviewed utilities that are known by their authors' handles,
// the one reviewed for its team alone and the one whose direct download needs the runtime-owner
// qualification. They are deployment values supplied as build settings
// (VELTRANE_REVIEWED_TEAM_ONLY_UTILITY_BUNDLE_IDENTIFIER,
// VELTRANE_REVIEWED_RUNTIME_OWNER_UTILITY_BUNDLE_IDENTIFIER); unset, their rows match no item.
struct ReviewedHandleUtilities {
    std::optional<std::string> teamOnlyBundleIdentifier;
    std::optional<std::string> runtimeOwnerBundleIdentifier;

    [[nodiscard]] static ReviewedHandleUtilities configured();
};

// The twelve reviewed packaged applications, keyed by lower-cased bundle identifier.
class ReviewedPackagedApplications {
public:
    explicit ReviewedPackagedApplications(const ReviewedHandleUtilities& handleUtilities);

    // The table of this build, made on first use.
    [[nodiscard]] static const ReviewedPackagedApplications& configured();

    // The row for a lower-cased bundle identifier, when it is one of the reviewed applications.
    [[nodiscard]] std::optional<ReviewedPackagedApplication>
    find(const std::string& lowercasedBundleIdentifier) const;

private:
    std::unordered_map<std::string, ReviewedPackagedApplication> rows_;
};

// True when the item's update must not be offered, downloaded or installed.
[[nodiscard]] bool isCatalogPackageContainmentBlocked(
    const AppInventoryItem& item,
    const ReviewedPackagedApplications& reviewed = ReviewedPackagedApplications::configured());

// The item with its update offer removed when it is blocked; otherwise unchanged.
[[nodiscard]] AppInventoryItem applyingCatalogPackageContainment(AppInventoryItem item);

} // namespace veltrane
