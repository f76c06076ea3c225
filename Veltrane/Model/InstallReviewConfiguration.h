#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"

// Configuration data of the install review rules. The values are configuration the build
// supplies; an empty value means the build carries none, and the rule that reads it then
// recognises nothing by it.
namespace veltrane::install_review {

// The GitHub repository of the one application whose digest-pinned downloads are named by their
// release-asset path (bundle identifiers "com.tinycast.app" and "com.tinycast.app.beta").
struct ReleaseRepository {
    std::string_view owner;        // compared exactly; empty: not configured
    std::string_view name;         // compared exactly
    std::int64_t repositoryID = 0; // GitHub's numeric identifier; 0: not configured

    [[nodiscard]] constexpr bool isConfigured() const {
        return !owner.empty() && !name.empty() && repositoryID > 0;
    }
};

inline constexpr ReleaseRepository tinycastReleaseRepository{{}, "tinycast", 0};

// The major-version applications whose bundle identifiers carry their developers' own names:
// QSpace Pro, Bartender, Lingon Pro 10 and the four music-library tag tools of one publisher (a
// file renamer, a search-and-replace tool for tag text, a dead-track remover and a tag-to-tag
// copier). Lower-cased; empty entries are not configured and match nothing.
inline constexpr std::array<std::string_view, 7> personalMajorVersionBundleIdentifiers{};

// The release source identifier of the reviewed application's download in `repository`:
// "github:<id>:<owner>/<name>" for an https download on GitHub's web host without user, password,
// port, query or fragment whose path is exactly the repository's release asset for the edition
// ("/<owner>/<name>/releases/download/v<version>/Tinycast-Universal-<version>.zip", or for the
// beta edition "Tinycast-<version>.zip" with a "-beta.<n>" version). None for any other item and
// whenever the repository is not configured. The update channel is not looked at here.
[[nodiscard]] std::optional<std::string>
reviewedReleaseSourceIdentifier(const AppInventoryItem& item, const ReleaseRepository& repository);

} // namespace veltrane::install_review
