#pragma once

// Narrowing the catalog entries of one installed item to those that offer no prerelease, and the
// order in which rejected-bundle counts are listed.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Scanning/ApplicationInspection.h"

namespace veltrane {

// The entries, in input order, whose offered version is not a beta or release candidate. An
// entry's channel is the map's channel for its latest version, else the release channel of its
// offered version metadata; an entry with neither is kept. A Homebrew cask entry whose latest
// version is absent or not in the map is dropped: a cask's own version text says nothing
// reliable about its channel.
[[nodiscard]] std::vector<CatalogEntry> catalogEntriesExcludingPrereleases(
    const std::vector<CatalogEntry>& entries,
    const std::map<std::string, AppReleaseChannel>& channelsByVersion);

// One count of rejected bundles per reason.
using ApplicationInspectionRejectionTally =
    std::pair<ApplicationInspectionRejectionReason, std::int64_t>;

// Sorts the tallies in place, ascending by the raw value of the reason ("excluded_component"
// before "invalid_bundle").
void sortRejectionTallies(std::vector<ApplicationInspectionRejectionTally>& tallies);

} // namespace veltrane
