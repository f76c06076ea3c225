#pragma once

// Small builders of catalog entries shared by the entry rule tests.

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"

namespace veltrane::testing {

inline URL webURL(std::string_view text) {
    return *URL::fromString(text);
}

inline CatalogEntry catalogEntry(CatalogEntry::Provider provider,
                                 std::optional<std::string> latestVersion = std::nullopt,
                                 std::optional<std::string> latestBuild = std::nullopt,
                                 std::string bundleIdentifier = "com.example.app") {
    CatalogEntry entry;
    entry.provider = provider;
    entry.bundleIdentifier = std::move(bundleIdentifier);
    entry.latestVersion = std::move(latestVersion);
    entry.latestBuild = std::move(latestBuild);
    return entry;
}

inline CatalogEntry caskCatalogEntry(std::string token,
                                     std::optional<std::string> latestVersion = std::nullopt,
                                     std::optional<std::string> latestBuild = std::nullopt) {
    CatalogEntry entry = catalogEntry(CatalogEntry::Provider::homebrewCask,
                                      std::move(latestVersion), std::move(latestBuild));
    entry.updateChannel = AppInventoryItem::UpdateChannel::homebrewCask;
    entry.homebrewCaskToken = std::move(token);
    return entry;
}

inline HomebrewAdoptionCandidate adoptionCandidate(std::string token, std::string reason = "r") {
    HomebrewAdoptionCandidate candidate;
    candidate.token = std::move(token);
    candidate.reason = std::move(reason);
    return candidate;
}

inline CatalogUpdatePolicy::Discontinuation discontinuation(std::string replacementName) {
    return {std::move(replacementName), webURL("https://example.com/replacement"), std::nullopt,
            std::nullopt};
}

} // namespace veltrane::testing
