#pragma once

// How the hosted catalog client reads the records of the maker's service: they are curated
// catalog records, read by the curated record reader and turned into entries of the provider
// `hosted` by the one record-to-entry conversion, from the record alone (no update source is
// fetched for them).

#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/CuratedRecordReviews.h"
#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Catalog/HostedCatalogRecordChecks.h"

namespace veltrane {

// The facts the client checks, as the curated record reader reads them.
[[nodiscard]] HostedRecordFacts hostedRecordFacts(const CuratedCatalogRecord& record);

// The record reader of the hosted catalog client. `rules` and `reviews` are copied.
[[nodiscard]] HostedRecordReader curatedHostedRecordReader(CuratedCatalogReadingRules rules,
                                                           CuratedRecordReviews reviews);

} // namespace veltrane
