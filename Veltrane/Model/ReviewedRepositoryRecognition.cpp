#include "Veltrane/Model/ReviewedRepositoryRecognition.h"

#include <algorithm>
#include <array>
#include <set>

#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Regex.h"

namespace veltrane {

namespace {

// The reviewed repositories and their numeric identifiers are configuration data that comes with
// a release of the application. A row without them stays incomplete, and an incomplete row
// accepts nothing: an unreviewed repository must never be trusted by default.
// Where only a repository's name is known, the name is noted beside the row.
constexpr std::array builtInRows{
    // repository "<owner>/harbor"
    ReviewedRepositoryRow{"Harbor", "app.harbor", {}, std::nullopt},
    // repository "<owner>/zuno"
    ReviewedRepositoryRow{"Zuno", "com.zuno.desktop", {}, std::nullopt},
    // repository "<owner>/thock"; the bundle identifier contains the owner's handle
    ReviewedRepositoryRow{"Thock", {}, {}, std::nullopt},
    // repository "<owner>/OnlineIndicator"; the bundle identifier contains the owner's handle
    ReviewedRepositoryRow{"Online Indicator", {}, {}, std::nullopt},
    ReviewedRepositoryRow{"Nicotine", "org.nicotine_plus.Nicotine", "nicotine-plus/nicotine-plus",
                          std::nullopt},
    // repository "<owner>/PixelPerfect"
    ReviewedRepositoryRow{"PixelPerfect", "com.mac.PixelPerfect", {}, std::nullopt},
    // repository "<owner>/Antra"
    ReviewedRepositoryRow{"Antra", "com.antraverse.antra", {}, std::nullopt},
};

const Regex& codeDirectoryHashPattern() {
    static const Regex pattern(R"(^[a-f0-9]{40}$)");
    return pattern;
}

const Regex& bundleVersionPattern() {
    static const Regex pattern(R"(^\d+(?:\.\d+){1,3}$)");
    return pattern;
}

const Regex& bundleBuildPattern() {
    static const Regex pattern(R"(^[A-Za-z0-9.]+$)");
    return pattern;
}

bool isAcceptedRelease(const ReviewedReleaseIdentity& release) {
    return !release.teamIdentifier.has_value() && release.releaseVersion == release.bundleVersion &&
           codeDirectoryHashPattern().matchesEntirely(release.codeDirectoryHash) &&
           bundleVersionPattern().matchesEntirely(release.bundleVersion) &&
           bundleBuildPattern().matchesEntirely(release.bundleBuild);
}

} // namespace

std::span<const ReviewedRepositoryRow> builtInReviewedRepositoryRows() {
    return builtInRows;
}

bool ReviewedRepositoryRecognition::isAccepted() const {
    return isAccepted(builtInReviewedRepositoryRows());
}

bool ReviewedRepositoryRecognition::isAccepted(std::span<const ReviewedRepositoryRow> table) const {
    const auto row = std::find_if(table.begin(), table.end(), [&](const auto& candidate) {
        return candidate.isComplete() && candidate.bundleIdentifier == bundleIdentifier;
    });
    if (row == table.end() || row->repository != repository || *row->repositoryID != repositoryID) {
        return false;
    }
    if (signingPolicy != reviewedRepositoryValidAdHocSigningPolicy) {
        return false;
    }
    if (releases.empty() || releases.size() > reviewedRepositoryMaximumReleaseCount) {
        return false;
    }
    std::set<std::string_view> hashes;
    for (const auto& release : releases) {
        if (!hashes.insert(release.codeDirectoryHash).second) {
            return false;
        }
    }
    return std::all_of(releases.begin(), releases.end(), isAcceptedRelease);
}

void encodeJSON(JSONWriter& writer, const ReviewedRepositoryRecognition& recognition) {
    writer.field("bundleIdentifier", recognition.bundleIdentifier);
    writer.field("repository", recognition.repository);
    writer.field("repositoryID", recognition.repositoryID);
    writer.field("signingPolicy", recognition.signingPolicy);
    writer.field("releases", recognition.releases);
}

ReviewedRepositoryRecognition decodeJSON(const JSONReader& reader,
                                         std::type_identity<ReviewedRepositoryRecognition>) {
    return {
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .repository = reader.field<std::string>("repository"),
        .repositoryID = reader.field<std::int64_t>("repositoryID"),
        .signingPolicy = reader.field<std::string>("signingPolicy"),
        .releases = reader.field<std::vector<ReviewedReleaseIdentity>>("releases"),
    };
}

} // namespace veltrane
