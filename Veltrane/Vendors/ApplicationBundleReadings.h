#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Readings a few installed applications need beyond the general bundle reading.

// "Open <name> when convenient so it can check and restart its helper if needed." for an item
// that is not running and whose Info.plist lists privileged helper tools ("SMPrivilegedExecutables"
// a non-empty dictionary of texts); none otherwise.
[[nodiscard]] std::optional<std::string> privilegedHelperRestartNote(const AppInventoryItem& item);

inline constexpr std::string_view pageEditBundleIdentifier = "com.sigil-ebook.PageEdit.app";
inline constexpr std::string_view pageEditExecutableName = "PageEdit";
inline constexpr std::int64_t pageEditExecutableReadLimit = 67108864;

// Facts about the e-book page editor taken from the application itself: its publisher's
// 10-character team identifier and the 15-character organisation domain inside the version marker
// of its executable.
struct PageEditRecognition {
    std::string publisherTeamIdentifier;
    std::string organisationDomain;

    [[nodiscard]] bool isConfigured() const {
        return !publisherTeamIdentifier.empty() && !organisationDomain.empty();
    }
    // NUL "sigil-ebook" NUL <domain> NUL "pageedit" NUL: what the executable carries just before
    // its version text.
    [[nodiscard]] std::string versionMarker() const;
};

// The values in use. Not configured yet, so the executable reading never applies and the version
// from the Info.plist stands.
[[nodiscard]] const PageEditRecognition& pageEditRecognition();

// The page editor's version read from the marker in its executable (at most 64 MiB), when the
// bundle is the page editor signed by its publisher (`teamIdentifier` from a valid signature) and
// every marker in the executable is followed by one and the same "N.N.N" version. None otherwise.
[[nodiscard]] std::optional<std::string>
readPageEditVersion(const URL& bundleURL, const PropertyListValue::Dictionary& info,
                    const std::optional<std::string>& teamIdentifier,
                    const PageEditRecognition& recognition = pageEditRecognition());

inline constexpr std::string_view rGuiBundleIdentifier = "org.R-project.R";
inline constexpr std::string_view rGuiExecutableName = "R";

// The version inside the R GUI's short version text ("R 4.4.1 GUI 1.80 ..." gives "4.4.1").
[[nodiscard]] std::optional<std::string> readRGuiVersion(const PropertyListValue::Dictionary& info);

} // namespace veltrane
