#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogUpdateResolution.h"

namespace veltrane {
namespace {

using UpdateStatus = AppInventoryItem::UpdateStatus;

TEST(CatalogUpdateResolutionTest, ResolvedStatus) {
    CatalogEntry discontinued;
    CatalogUpdatePolicy policy;
    policy.discontinuation =
        CatalogUpdatePolicy::Discontinuation{"Next", *URL::fromString("https://x.example"), {}, {}};
    discontinued.updatePolicy = policy;
    auto evidence = [](UpdateEvidence::Claim claim, UpdateStatus status) {
        UpdateEvidence value;
        value.claim = claim;
        value.updateStatus = status;
        return value;
    };
    struct Case {
        const char* name;
        std::optional<CatalogEntry> entry;
        std::optional<UpdateEvidence> selected;
        UpdateStatus fallback;
        UpdateStatus expected;
    };
    const std::vector<Case> cases = {
        {"discontinued, nothing selected", discontinued, std::nullopt,
         UpdateStatus::updateAvailable, UpdateStatus::discontinued},
        {"discontinued, selected current", discontinued,
         evidence(UpdateEvidence::Claim::current, UpdateStatus::current), UpdateStatus::unknown,
         UpdateStatus::discontinued},
        {"discontinued, selected update", discontinued,
         evidence(UpdateEvidence::Claim::updateAvailable, UpdateStatus::updateAvailable),
         UpdateStatus::unknown, UpdateStatus::updateAvailable},
        {"no entry, nothing selected", std::nullopt, std::nullopt, UpdateStatus::selfManaged,
         UpdateStatus::selfManaged},
        {"entry, selected current", CatalogEntry{},
         evidence(UpdateEvidence::Claim::current, UpdateStatus::current), UpdateStatus::unknown,
         UpdateStatus::current},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CatalogUpdateResolution resolution;
        resolution.catalogEntry = testCase.entry;
        resolution.updateDecision.selectedEvidence = testCase.selected;
        resolution.fallbackUpdateStatus = testCase.fallback;
        EXPECT_EQ(resolution.resolvedUpdateStatus(), testCase.expected);
    }
}

} // namespace
} // namespace veltrane
