#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// Labels with which catalog providers name their evidence; a provider identifier is the label, a
// colon and a digest of the provider's parameters.
inline constexpr std::string_view hostedCatalogProviderLabel = "Hosted catalog";
inline constexpr std::string_view homebrewCaskAPIProviderLabel = "Homebrew cask API";
inline constexpr std::string_view homebrewInstalledCasksProviderLabel = "Homebrew installed casks";
// The curated catalog names its evidence by its fully qualified type name.
inline constexpr std::string_view curatedCatalogProviderLabel = "Veltrane.CuratedCatalogProvider";

// The texts an origin stores for an item's source and signing status. They are part of the
// stored record, so they never change with the display names.
namespace catalog_evidence_label {
inline constexpr std::string_view sourceAppStore = "App Store";
inline constexpr std::string_view sourceTestFlight = "TestFlight";
inline constexpr std::string_view sourceDirect = "Direct";
inline constexpr std::string_view sourceHomebrew = "Homebrew";
inline constexpr std::string_view sourceSystem = "macOS";
inline constexpr std::string_view signingValid = "Valid";
inline constexpr std::string_view signingManaged = "Managed";
inline constexpr std::string_view signingInvalid = "Invalid";
inline constexpr std::string_view signingUnsigned = "Unsigned";
inline constexpr std::string_view signingUnknown = "Unknown";
} // namespace catalog_evidence_label

// Which catalog providers vouched for an item's update evidence, and what the installed item
// looked like then. Evidence counts only while the item on disk is still that item.
struct CatalogEvidenceOrigin {
    std::set<std::string> providerIdentifiers;
    std::string path;             // as stored in the item
    std::string bundleIdentifier; // lower-cased
    std::string version;
    std::string build;
    std::string source;                        // a source label
    std::optional<std::string> teamIdentifier; // as stored, not trimmed
    std::string signingStatus;                 // a signing label
    std::set<std::string> architectures;       // normalized names

    bool operator==(const CatalogEvidenceOrigin&) const = default;
};

// A JSON object keyed by the field names; every key is required except "teamIdentifier", which is
// omitted when absent. The two sets are arrays whose order carries no meaning.
void encodeJSON(JSONWriter& writer, const CatalogEvidenceOrigin& origin);
[[nodiscard]] CatalogEvidenceOrigin decodeJSON(const JSONReader& reader,
                                               std::type_identity<CatalogEvidenceOrigin>);

} // namespace veltrane

// The sets are ordered containers, so hashing them element by element is independent of the
// order in which their elements arrived.
template <>
struct std::hash<veltrane::CatalogEvidenceOrigin> {
    std::size_t operator()(const veltrane::CatalogEvidenceOrigin& origin) const {
        return veltrane::hashFields(origin.providerIdentifiers, origin.path,
                                    origin.bundleIdentifier, origin.version, origin.build,
                                    origin.source, origin.teamIdentifier, origin.signingStatus,
                                    origin.architectures);
    }
};
