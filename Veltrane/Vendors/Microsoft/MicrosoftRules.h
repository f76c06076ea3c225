#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Microsoft applications and their publisher packages.

// The applications Microsoft AutoUpdate updates: lower-cased bundle identifier to its AutoUpdate
// application identifier ("com.microsoft.word" to "MSWD2019", ...), nine rows. Built once.
[[nodiscard]] const std::map<std::string, std::string, std::less<>>&
microsoftAutoUpdateApplicationTable();

// Whether the bundle identifier, lower-cased, is one of the five Office applications of the
// AutoUpdate table: Word, Excel, PowerPoint, Outlook and OneNote.
[[nodiscard]] bool isMicrosoftOfficeBundleIdentifier(std::string_view bundleIdentifier);

// OneDrive's offered version written the way its installed build is: an offer of four dotted
// numeric runs A.B.C.D against an installed build of three dotted numeric runs gives "AB.C.D"
// ("24.171.0825.0003" gives "24171.0825.0003"); any other pair gives none.
[[nodiscard]] std::optional<std::string> oneDriveBuildForm(std::string_view offeredVersion,
                                                           std::string_view installedBuild);

// Answers as for an item of another publisher until the Microsoft rules are built.
[[nodiscard]] bool isMicrosoftTeamsItem(const AppInventoryItem& item);

// Accepts no package until the Microsoft rules are built.
[[nodiscard]] bool isMicrosoftTeamsPublisherPackage(const URL& url, std::string_view version);

// Answers as for a Mac outside the production tier until the Microsoft rules are built.
[[nodiscard]] bool isOneDriveProductionTier();

// Answers as for an item of another publisher until the Microsoft rules are built.
[[nodiscard]] bool isOneDrivePublisherPackage(const AppInventoryItem& item);

// Accepts no package until the Microsoft rules are built.
[[nodiscard]] bool isOneDrivePublisherPackageURL(const URL& url, std::string_view version);

// The release channels of Microsoft Edge.
enum class MicrosoftEdgeReleaseChannel { stable, beta, canary, dev };

// The Edge applications by lower-cased bundle identifier: "com.microsoft.edgemac" (stable) and its
// ".beta", ".canary" and ".dev" variants. Built once, shared by every caller.
[[nodiscard]] const std::map<std::string, MicrosoftEdgeReleaseChannel, std::less<>>&
microsoftEdgeReleaseChannels();

// The Edge channel of a lower-cased bundle identifier; none for any other application.
[[nodiscard]] std::optional<MicrosoftEdgeReleaseChannel>
microsoftEdgeReleaseChannel(std::string_view lowercasedBundleIdentifier);

// Accepts no package until the Microsoft rules are built.
[[nodiscard]] bool isMicrosoftEdgePublisherPackageURL(const URL& url, std::string_view version,
                                                      MicrosoftEdgeReleaseChannel channel);

} // namespace veltrane
