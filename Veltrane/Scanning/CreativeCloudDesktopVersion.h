#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationScanner.h"

namespace veltrane {

inline constexpr std::string_view creativeCloudDesktopBundleIdentifier =
    "com.adobe.acc.AdobeCreativeCloud";

// A text of at most 128 UTF-8 bytes made of three to six dot-separated decimal numbers and
// nothing else (not trimmed).
[[nodiscard]] bool isValidCreativeCloudDesktopVersion(std::string_view version);

// The installed version of Creative Cloud Desktop from the scanner's version provider, for that
// application only: its bundle identifier and Adobe's team identifier (both ignoring case) and a
// valid or managed signature. The provider is asked at most once, and not at all for another
// item; an answer that is not a valid version gives none.
[[nodiscard]] std::optional<std::string>
creativeCloudDesktopInstalledVersion(const ApplicationScanner& scanner,
                                     const AppInventoryItem& item);

} // namespace veltrane
