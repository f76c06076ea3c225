#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The row for a lower-cased bundle identifier, when it is one of the reviewed applications.
[[nodiscard]] std::optional<ReviewedPackagedApplication>
reviewedPackagedApplication(std::string_view lowercasedBundleIdentifier);

// True when the item's update must not be offered, downloaded or installed.
[[nodiscard]] bool isCatalogPackageContainmentBlocked(const AppInventoryItem& item);

// The item with its update offer removed when it is blocked; otherwise unchanged.
[[nodiscard]] AppInventoryItem applyingCatalogPackageContainment(AppInventoryItem item);

} // namespace veltrane
