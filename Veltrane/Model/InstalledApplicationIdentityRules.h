#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Support/URL.h"

// Item-level rules that hold whatever the update source: the two publisher feeds that are never
// checked, the identity of one installed copy, and the editor names that bundles do not carry.
namespace veltrane {

// The publisher's own update feed of the Consul application: bundle identifier (trimmed, any case)
// "de.kuatsu.consul", an https URL on the publisher's update host, path exactly "/api/appcast".
[[nodiscard]] bool matchesConsulUpdateFeed(std::string_view bundleIdentifier,
                                           const std::optional<URL>& feedURL);
// The same for CleanShot X ("pl.maketheweb.cleanshotx", path "/v3/appcast.xml").
[[nodiscard]] bool matchesCleanShotUpdateFeed(std::string_view bundleIdentifier,
                                              const std::optional<URL>& feedURL);

// The trimmed text with its scheme and host lower-cased and every other part kept; the trimmed
// text as it is when it does not parse as a URL; none when blank.
[[nodiscard]] std::optional<std::string> normalizedURLString(std::optional<std::string_view> text);

// The identity of the item's installed copy: lower-cased bundle identifier, source raw value,
// team identifier and normalised appcast URL.
[[nodiscard]] InstalledApplicationIdentity
makeInstalledApplicationIdentity(const AppInventoryItem& item);

// "Visual Studio Code" (and its Insiders edition) for the editor bundles simply named Code;
// every other name unchanged.
[[nodiscard]] std::string vsCodeFamilyDisplayName(std::string_view name,
                                                  std::string_view bundleIdentifier);

} // namespace veltrane
