#include "Veltrane/Catalog/CatalogVersionClaims.h"

#include <algorithm>

#include "Veltrane/Catalog/CatalogEntryRules.h"
#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// Splits at `separator` at most once, dropping empty pieces.
std::vector<std::string_view> splitOnce(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < text.size() && text[start] == separator) {
        ++start;
    }
    const std::size_t position = text.find(separator, start);
    if (position == std::string_view::npos) {
        if (start < text.size()) {
            pieces.push_back(text.substr(start));
        }
        return pieces;
    }
    if (position > start) {
        pieces.push_back(text.substr(start, position - start));
    }
    if (position + 1 < text.size()) {
        pieces.push_back(text.substr(position + 1));
    }
    return pieces;
}

} // namespace

std::optional<std::string> caskVersionBuildPart(std::string_view text) {
    const auto pieces = splitOnce(text, ',');
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    return trimmedNonBlank(std::string(pieces[1]));
}

bool offeredVersionMatchesInstalled(std::string_view offeredVersion,
                                    std::string_view installedVersion,
                                    std::string_view installedBuild) {
    if (offeredVersion.empty()) {
        return false;
    }
    if (versionTextsEqual(offeredVersion, installedVersion)) {
        return true;
    }
    return !installedBuild.empty() && versionTextsEqual(offeredVersion, installedBuild);
}

std::string decisionLogKey(const UpdateEvidence& evidence) {
    std::string key = evidence.sourceID;
    key += ":claim=";
    key += caseName(evidence.claim);
    key += ":authority=";
    key += caseName(evidence.authority);
    key += ":reason=";
    key += toRawValue(evidence.reasonCode);
    key += ":error=";
    key += evidence.errorDescription ? "true" : "false";
    return key;
}

bool versionClaimsMatch(const std::vector<std::optional<std::string>>& versions,
                        const std::vector<std::optional<std::string>>& builds,
                        const UpdateEvidence& evidence) {
    const auto targetVersion = trimmedNonBlank(evidence.versionEvidence.marketingVersion
                                                   ? evidence.versionEvidence.marketingVersion
                                                   : evidence.latestVersion);
    const auto targetBuild = trimmedNonBlank(evidence.versionEvidence.applicationBuild
                                                 ? evidence.versionEvidence.applicationBuild
                                                 : evidence.latestBuild);
    if (!targetVersion && !targetBuild) {
        return false;
    }
    std::vector<std::string> trimmedVersions;
    for (const auto& version : versions) {
        if (auto value = trimmedNonBlank(version)) {
            trimmedVersions.push_back(std::move(*value));
        }
    }
    std::vector<std::string> buildList;
    for (const auto& build : builds) {
        if (auto value = trimmedNonBlank(build)) {
            buildList.push_back(std::move(*value));
        }
    }
    if (targetVersion) {
        std::vector<std::string> versionList;
        for (const auto& version : trimmedVersions) {
            versionList.push_back(version);
            auto alias = caskNumericVersion(version);
            if (!alias) {
                alias = caskVersionHead(version);
            }
            if (alias) {
                versionList.push_back(*alias);
            }
        }
        const bool found = std::any_of(versionList.begin(), versionList.end(), [&](const auto& v) {
            return versionTextsEqual(v, *targetVersion);
        });
        if (!found) {
            return false;
        }
        if (!targetBuild) {
            return true;
        }
        return std::all_of(buildList.begin(), buildList.end(),
                           [&](const auto& b) { return versionTextsEqual(b, *targetBuild); });
    }
    std::vector<std::string> candidates = buildList;
    for (const auto& version : trimmedVersions) {
        const std::size_t comma = version.find(',');
        if (comma == std::string::npos || comma == 0 || comma + 1 >= version.size()) {
            continue;
        }
        if (auto second = trimmedNonBlank(version.substr(comma + 1))) {
            candidates.push_back(*second);
        }
    }
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const auto& b) { return versionTextsEqual(b, *targetBuild); });
}

bool evidenceClaimsMatch(const UpdateEvidence& candidate, const UpdateEvidence& target) {
    return versionClaimsMatch({candidate.latestVersion, candidate.versionEvidence.marketingVersion,
                               candidate.versionEvidence.packageVersion},
                              {candidate.latestBuild, candidate.versionEvidence.applicationBuild},
                              target);
}

bool candidateVouchesForHomebrewClaim(const CatalogEvidenceCandidate& candidate,
                                      const UpdateEvidence& target,
                                      const std::set<std::string>& confirmedCaskTokens) {
    const UpdateEvidence& evidence = candidate.evidence;
    if (candidate.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask &&
        evidence.claim == UpdateEvidence::Claim::updateAvailable &&
        evidence.sourceOwnership == UpdateEvidence::SourceOwnership::confirmed &&
        evidence.updateAuthority == UpdateEvidence::UpdateAuthority::automatic) {
        return evidenceClaimsMatch(evidence, target);
    }
    const CatalogEntry& entry = candidate.catalogEntry;
    if (entry.provider == CatalogEntry::Provider::hosted &&
        entry.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask &&
        evidence.claim == UpdateEvidence::Claim::updateAvailable &&
        evidence.sourceOwnership == UpdateEvidence::SourceOwnership::reviewedIdentity) {
        const auto token = trimmedNonBlank(entry.homebrewCaskToken);
        if (token && confirmedCaskTokens.contains(text::lowercased(*token))) {
            return versionClaimsMatch({entry.latestVersion, entry.homebrewCaskVersion},
                                      {entry.latestBuild}, target);
        }
    }
    return false;
}

} // namespace veltrane
