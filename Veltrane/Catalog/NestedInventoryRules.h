#pragma once

#include <cstddef>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The nested inventory's answers about catalog rows and the downloads it qualifies.

// Whether a download location may be used for an item's unsigned direct download: `open` leaves
// the question to the rules that follow.
enum class CatalogDownloadURLDecision { yes, no, open };

// Leaves every download open, as for an item without the nested inventory's qualification for an
// unsigned direct download, until that qualification is built.
[[nodiscard]] CatalogDownloadURLDecision catalogDownloadURLDecision(const AppInventoryItem& item,
                                                                    const URL& url);

// The longest version text the catalogs accept.
inline constexpr std::size_t catalogVersionStringMaximumLength = 128;

// Whether a version text read from a catalog, a manifest or a registry is acceptable: at most
// `catalogVersionStringMaximumLength` characters of dot-separated decimal numbers ("1.2.3",
// "2024.1") with an optional "-" pre-release part and an optional "+" build part, both made of
// ASCII letters, digits, "." and "-" ("1.0.0-beta.1", "3.1+build.5"). A trailing line break is
// refused like any other character outside the form, since these texts become path and URL parts.
[[nodiscard]] bool isValidCatalogVersionString(std::string_view text);

} // namespace veltrane
