#pragma once

// Small value rules that the record-to-entry conversion and the Homebrew code share.

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct CuratedCatalog {
    // 64 lower-case hexadecimal digits: trimmed, lower-cased, every "sha256:" removed (not only a
    // leading one). None for anything else.
    [[nodiscard]] static std::optional<std::string>
    normalizedDigest(std::optional<std::string_view> digest);

    // "owner/repository" of the source's trimmed owner and repository, letter case kept; none
    // unless both are there and not blank.
    [[nodiscard]] static std::optional<std::string>
    repositorySlug(const std::optional<CuratedCatalogUpdateSource>& source);
};

// The deployment setting that holds FileBot's download host.
inline constexpr std::string_view fileBotDownloadHostSettingName = "fileBot.downloadHost";

// The one installer-package address accepted for a FileBot version on an architecture: https on
// the download host (any case), no query or fragment, and exactly the path
// "/filebot/FileBot_<version>/FileBot_<version>_<arm64|x64>.pkg". Without a configured host
// nothing is accepted.
[[nodiscard]] bool isFileBotPackageURL(const URL& url, std::string_view version,
                                       VeltraneArchitecture architecture,
                                       const std::optional<std::string>& downloadHost);

// The bundle identifier of the bundle at the file URL; none when nothing is there, it is no
// bundle, or its Info.plist names no identifier.
[[nodiscard]] std::optional<std::string> bundleIdentifierOfBundle(const URL& bundleURL);

} // namespace veltrane
