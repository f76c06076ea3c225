#pragma once

// Whether a reviewed publisher package record may speak for an installed component: it must be
// well formed and freshly checked, describe exactly the bundle that is installed, agree with the
// catalog entry that carries it, and (where it names one) be owned by the installer receipt the
// system's package database reports for the installed path.

#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogPackagePayload.h"
#include "Veltrane/Model/AudioPluginVariant.h"
#include "Veltrane/Services/ProcessCommand.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// How far from `now` a record's check time may lie: a day back, five minutes ahead.
inline constexpr double packagePayloadMaximumAgeSeconds = 86400;
inline constexpr double packagePayloadMaximumFutureSkewSeconds = 300;

// A record matches the installed variant only when it is well formed (schema 1, the "bundle"
// version axis, a relative payload path of plain names, a 64-digit hexadecimal digest, an https
// package address, a check time within the window around `now`) and names the variant's bundle
// identifier, its installed path (standardised and with symbolic links resolved, both exactly),
// a known version and a build, its receipt when the record names one, and a publisher authority
// the variant's signature bears out. Never throws.
[[nodiscard]] bool matchesInstalledVariant(const CatalogPackagePayload& payload,
                                           const AudioPluginVariant& variant, Date now);

// Whether the entry announces the record's version and build, expects the record's team (or none
// when the record has none), and is confident enough by its own minimum (no confidence counts as
// -1).
[[nodiscard]] bool matchesCatalogEntry(const CatalogPackagePayload& payload,
                                       const CatalogEntry& entry);

// The system's package database tool, asked for the receipts that own a path.
inline const URL& defaultPackageUtilityURL() {
    static const URL url = URL::fileURL("/usr/sbin/pkgutil", false);
    return url;
}

inline constexpr double packageReceiptQueryTimeoutSeconds = 3;
// The property list of one path is small; anything larger is not an answer we read.
inline constexpr std::size_t packageReceiptQueryMaximumOutputBytes = 1'048'576;

// The receipt identifiers that own the installed path, sorted and without duplicates. Every
// failure (no tool, which is the case off macOS; a time-out, a non-zero exit, oversized or
// unreadable output, an answer about another path) gives the empty list. Blocks the calling
// thread for at most the time-out.
[[nodiscard]] std::vector<std::string>
packageReceiptIdentifiers(ProcessCommand& runner, const URL& installedURL,
                          const URL& packageUtilityURL = defaultPackageUtilityURL());

// The same for callers that can be stopped: throws CancellationError when `stop` is requested
// before the query, while it runs, or before its answer is read; otherwise never throws.
[[nodiscard]] std::vector<std::string>
loadPackageReceiptIdentifiers(ProcessCommand& runner, const URL& installedURL, std::stop_token stop,
                              const URL& packageUtilityURL = defaultPackageUtilityURL());

} // namespace veltrane
