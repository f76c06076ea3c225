#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/CatalogEntryFilters.h"

namespace veltrane {
namespace {

CatalogEntry entry(CatalogEntry::Provider provider, std::optional<std::string> latestVersion,
                   std::optional<AppReleaseChannel> metadataChannel = std::nullopt) {
    CatalogEntry result;
    result.provider = provider;
    result.bundleIdentifier = "com.example.app";
    result.latestVersion = std::move(latestVersion);
    if (metadataChannel) {
        AppVersionMetadata metadata;
        metadata.marketingVersion = result.latestVersion;
        metadata.releaseChannel = *metadataChannel;
        result.versionMetadata = metadata;
    }
    return result;
}

TEST(CatalogEntriesExcludingPrereleases, JudgesEachEntryByMapThenOfferedMetadata) {
    using Provider = CatalogEntry::Provider;
    const std::map<std::string, AppReleaseChannel> channels = {
        {"2.0", AppReleaseChannel::stable},
        {"2.1b1", AppReleaseChannel::beta},
        {"2.1rc", AppReleaseChannel::releaseCandidate},
        {"2.2", AppReleaseChannel::phasedCohort},
        {"2.3", AppReleaseChannel::unknown},
    };
    struct Case {
        const char* name;
        CatalogEntry entry;
        bool kept;
    };
    const Case cases[] = {
        {"mapped stable", entry(Provider::curated, "2.0"), true},
        {"mapped beta", entry(Provider::curated, "2.1b1"), false},
        {"mapped release candidate", entry(Provider::curated, "2.1rc"), false},
        {"mapped phased cohort", entry(Provider::curated, "2.2"), true},
        {"mapped unknown", entry(Provider::curated, "2.3"), true},
        // The map wins over the entry's own metadata.
        {"map overrides metadata", entry(Provider::curated, "2.0", AppReleaseChannel::beta), true},
        {"unmapped, beta metadata", entry(Provider::curated, "3.0", AppReleaseChannel::beta),
         false},
        {"unmapped, stable metadata", entry(Provider::curated, "3.0", AppReleaseChannel::stable),
         true},
        // No metadata given: it is derived from the version text.
        {"unmapped, beta version text", entry(Provider::electron, "3.0-beta.2"), false},
        {"unmapped, plain version text", entry(Provider::electron, "3.0"), true},
        {"nothing to derive", entry(Provider::curated, std::nullopt), true},
        {"cask mapped stable", entry(Provider::homebrewCask, "2.0"), true},
        {"cask mapped beta", entry(Provider::homebrewCask, "2.1b1"), false},
        {"cask unmapped, stable metadata",
         entry(Provider::homebrewCask, "3.0", AppReleaseChannel::stable), false},
        {"cask without version", entry(Provider::homebrewCask, std::nullopt), false},
    };
    for (const auto& c : cases) {
        const auto kept = catalogEntriesExcludingPrereleases({c.entry}, channels);
        EXPECT_EQ(kept.size(), c.kept ? 1U : 0U) << c.name;
    }
}

TEST(CatalogEntriesExcludingPrereleases, KeepsInputOrderAndHandlesEmptyInput) {
    EXPECT_TRUE(catalogEntriesExcludingPrereleases({}, {}).empty());

    auto first = entry(CatalogEntry::Provider::curated, "1.0");
    first.bundleIdentifier = "first";
    auto dropped = entry(CatalogEntry::Provider::curated, "2.0", AppReleaseChannel::beta);
    auto last = entry(CatalogEntry::Provider::hosted, "1.1");
    last.bundleIdentifier = "last";
    const auto kept = catalogEntriesExcludingPrereleases({first, dropped, last}, {});
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept[0], first);
    EXPECT_EQ(kept[1], last);
}

TEST(RejectionTallyOrder, ListsExcludedComponentsBeforeInvalidBundles) {
    std::vector<ApplicationInspectionRejectionTally> tallies = {
        {ApplicationInspectionRejectionReason::invalidBundle, 4},
        {ApplicationInspectionRejectionReason::excludedComponent, 2},
    };
    sortRejectionTallies(tallies);
    const std::vector<ApplicationInspectionRejectionTally> expected = {
        {ApplicationInspectionRejectionReason::excludedComponent, 2},
        {ApplicationInspectionRejectionReason::invalidBundle, 4},
    };
    EXPECT_EQ(tallies, expected);
}

} // namespace
} // namespace veltrane
