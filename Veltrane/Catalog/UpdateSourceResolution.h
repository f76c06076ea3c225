#pragma once

// Routes a curated update source to the resolver for its type, and turns a map of curated records
// into catalog entries, resolving their sources where the caller asks for it.

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/CuratedRecordReviews.h"
#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Platform/SystemLog.h"
#include "Veltrane/Services/HostArchitecture.h"

namespace veltrane {

// Hands `source` to exactly one resolver chosen by its type and answers what that resolver
// answers; its errors (and the fetch's) pass through unchanged. Publisher downloads and
// unsupported sources answer none at once, without a fetch.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveCuratedUpdateSource(const CuratedCatalogUpdateSource& source,
                           VeltraneArchitecture architecture, const CatalogMetadataFetch& fetch,
                           std::stop_token stop = {});

// A Tauri updater manifest contributes its version and notes only: none without an https
// address (nothing fetched, no error) or when the manifest names no version. Fetch errors are
// thrown unchanged.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveTauriUpdater(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                    const CatalogMetadataFetch& fetch, std::stop_token stop = {});

// One entry per record, keyed as the input. A record's source is resolved, one record after the
// other, only when it has one, `provider` is not `hosted` and `resolvesRemoteMetadata` holds; a
// resolution that throws is logged under the bundle identifier (to `log`, when given) and the
// entry is built from the record alone. Never throws for a resolution failure.
[[nodiscard]] std::map<std::string, CatalogEntry>
catalogEntries(const std::map<std::string, CuratedCatalogRecord>& records,
               CatalogEntry::Provider provider, bool resolvesRemoteMetadata,
               VeltraneArchitecture architecture, std::string_view systemVersion,
               const CatalogMetadataFetch& fetch, const CuratedRecordReviews& reviews,
               SystemLog* log, std::stop_token stop = {});

} // namespace veltrane
