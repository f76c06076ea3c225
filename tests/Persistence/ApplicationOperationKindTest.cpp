#include "Veltrane/Model/ApplicationOperationKind.h"

#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(ApplicationOperationKind, ParsesOnlyTheExactStoredTexts) {
    EXPECT_EQ(enumFromRawValue<ApplicationOperationStatus>(std::string_view("Succeeded")),
              ApplicationOperationStatus::succeeded);
    EXPECT_EQ(enumFromRawValue<ApplicationOperationStatus>(std::string_view("succeeded")),
              std::nullopt);
    EXPECT_EQ(
        enumFromRawValue<ApplicationUpdateStatisticsCompletionKind>(std::string_view("pending")),
        ApplicationUpdateStatisticsCompletionKind::pending);
    EXPECT_EQ(
        enumFromRawValue<ApplicationUpdateStatisticsCompletionKind>(std::string_view("Pending")),
        std::nullopt);
    EXPECT_EQ(enumFromRawValue<ApplicationOperationKind>(std::string_view("Observed Update")),
              ApplicationOperationKind::observedUpdate);
    EXPECT_EQ(enumFromRawValue<ApplicationOperationKind>(std::string_view("ObservedUpdate")),
              std::nullopt);
    EXPECT_EQ(enumFromRawValue<ApplicationOperationKind>(std::string_view(" Install")),
              std::nullopt);
}

TEST(ApplicationOperationKind, EveryCaseRoundTripsThroughItsText) {
    for (const auto& [kind, text] : applicationOperationKindRawValues.cases()) {
        EXPECT_EQ(toRawValue(kind), text);
        EXPECT_EQ(enumFromRawValue<ApplicationOperationKind>(text), kind);
    }
    for (const auto& [status, text] : applicationOperationStatusRawValues.cases()) {
        EXPECT_EQ(enumFromRawValue<ApplicationOperationStatus>(text), status);
    }
    for (const auto& [kind, text] : applicationUpdateStatisticsCompletionKindRawValues.cases()) {
        EXPECT_EQ(enumFromRawValue<ApplicationUpdateStatisticsCompletionKind>(text), kind);
    }
    EXPECT_EQ(toRawValue(ApplicationOperationKind::updateCheck), "Update Check");
    EXPECT_EQ(toRawValue(ApplicationUpdateStatisticsCompletionKind::observedHomebrewUpdate),
              "observedHomebrewUpdate");
}

} // namespace
} // namespace veltrane
