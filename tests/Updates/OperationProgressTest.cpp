#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Updates/ApplicationUpdateOperationProgress.h"

namespace veltrane {
namespace {

using Phase = HomebrewFormulaUpdateProgress::Phase;

TEST(HomebrewFormulaUpdateProgress, PhaseRawValuesAreTheCaseNames) {
    const std::vector<std::pair<Phase, std::string>> phases = {
        {Phase::preparing, "preparing"},     {Phase::fetching, "fetching"},
        {Phase::downloading, "downloading"}, {Phase::installing, "installing"},
        {Phase::extracting, "extracting"},   {Phase::verifying, "verifying"},
        {Phase::linking, "linking"},         {Phase::cleaningUp, "cleaningUp"},
    };
    for (const auto& [phase, raw] : phases) {
        EXPECT_EQ(toRawValue(phase), raw);
        EXPECT_EQ(enumFromRawValue<Phase>(std::string_view(raw)), phase);
    }
    for (const char* other : {"cleaning_up", "Preparing", "unpacking", ""}) {
        EXPECT_EQ(enumFromRawValue<Phase>(std::string_view(other)), std::nullopt) << other;
    }
}

TEST(ApplicationUpdateOperationProgress, EqualityCoversOptionalFieldsByPresenceAndValue) {
    ApplicationUpdateOperationProgress base;
    base.kind = ApplicationUpdateOperationProgress::Kind::homebrewFormula;
    base.title = "Homebrew Batch";
    base.message = "Homebrew batch \u00B7 Installing";
    base.systemImage = "terminal.fill";
    base.isSharedHomebrewActivity = true;
    base.homebrewApplicationIDs = std::set<std::string>{"/Applications/A.app"};

    auto same = base;
    EXPECT_EQ(same, base);
    EXPECT_EQ(std::hash<ApplicationUpdateOperationProgress>{}(same),
              std::hash<ApplicationUpdateOperationProgress>{}(base));

    auto withPhase = base;
    withPhase.sharedHomebrewPhase = Phase::preparing;
    EXPECT_NE(withPhase, base);

    // An empty set of ids is not the same as no set.
    auto emptyIDs = base;
    emptyIDs.homebrewApplicationIDs = std::set<std::string>{};
    auto noIDs = base;
    noIDs.homebrewApplicationIDs.reset();
    EXPECT_NE(emptyIDs, noIDs);

    // Fractions compare numerically; a zero fraction is not an absent one.
    auto zero = base;
    zero.fractionCompleted = 0.0;
    auto negativeZero = base;
    negativeZero.fractionCompleted = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<ApplicationUpdateOperationProgress>{}(zero),
              std::hash<ApplicationUpdateOperationProgress>{}(negativeZero));
    EXPECT_NE(zero, base);
}

} // namespace
} // namespace veltrane
