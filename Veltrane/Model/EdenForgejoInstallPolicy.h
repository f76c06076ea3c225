#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/ReviewedInstalledExecutable.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The reviewed install policy of the emulator published on its project's Forgejo server. In place
// of a publisher identity it pins the one reviewed release and lists every reviewed release by the
// code-directory hash of its executable. Not default-constructible: both URLs are required.
struct EdenForgejoInstallPolicy {
    std::string host;       // the Forgejo server
    std::string repository; // owner/name on that server
    std::int64_t repositoryID = 0;
    URL releaseURL;
    URL downloadURL;
    std::string sha256; // of the release archive
    std::int64_t size = 0;
    std::string version;
    std::string build; // "v" + version
    std::string targetCodeDirectoryHash;
    std::string minimumSystemVersion;
    std::optional<std::string> archiveExtension; // "dmg" or "tar.gz"; absent means "dmg"
    std::vector<ReviewedInstalledExecutable> releases;

    bool operator==(const EdenForgejoInstallPolicy&) const = default;
};

// Keys are the field names in order; every key is required except "archiveExtension", which is
// written only when present.
void encodeJSON(JSONWriter& writer, const EdenForgejoInstallPolicy& policy);
[[nodiscard]] EdenForgejoInstallPolicy decodeJSON(const JSONReader& reader,
                                                  std::type_identity<EdenForgejoInstallPolicy>);

} // namespace veltrane

template <>
struct std::hash<veltrane::EdenForgejoInstallPolicy> {
    std::size_t operator()(const veltrane::EdenForgejoInstallPolicy& value) const {
        return veltrane::hashFields(
            value.host, value.repository, value.repositoryID, value.releaseURL, value.downloadURL,
            value.sha256, value.size, value.version, value.build, value.targetCodeDirectoryHash,
            value.minimumSystemVersion, value.archiveExtension, value.releases);
    }
};
