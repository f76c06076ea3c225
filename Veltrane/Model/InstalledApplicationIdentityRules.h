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

// A publisher feed that is never checked, recognised by exact location.
struct PublisherFeed {
    std::string_view bundleIdentifier; // compared trimmed and lower-cased
    std::string_view host;             // compared lower-cased; empty: not configured
    std::string_view path;             // compared exactly, as written
};

// The two publishers' feeds. Their hosts are configuration the build supplies; without one a
// feed is not recognised, and the item's appcast is checked as any other.
inline constexpr PublisherFeed consulUpdateFeed{"de.kuatsu.consul", {}, "/api/appcast"};
inline constexpr PublisherFeed cleanShotUpdateFeed{
    "pl.maketheweb.cleanshotx", {}, "/v3/appcast.xml"};

// Whether the feed URL is exactly the publisher's feed, over https, for that publisher's bundle.
[[nodiscard]] bool matchesPublisherFeed(const PublisherFeed& feed,
                                        std::string_view bundleIdentifier,
                                        const std::optional<URL>& feedURL);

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
