#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/DebugLogFigure.h"

namespace veltrane {
namespace {

TEST(DebugLogFigureTest, ExtractsShortestRoundTripText) {
    struct Case {
        std::string key;
        std::string message;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"applications", "Full scan completed; applications=120; x=1.", " applications=120.0;"},
        {"durationSeconds", "durationSeconds=45.20.", " durationSeconds=45.2;"},
        {"d", "d=0.00001;", " d=1e-05;"},
        {"d", "d=0.0001;", " d=0.0001;"},
        {"d", "d=10000000", " d=10000000.0;"},
        {"d", "d=-0", " d=-0.0;"},
        {"d", "d= 7 \n;", " d=7.0;"},
        {"d", "d=1e3.", " d=1000.0;"},
        // The first non-empty part after the key.
        {"applications", "applications=;;5;", " applications=5.0;"},
        // Refused values.
        {"d", "d=-3", std::nullopt},
        {"d", "d=20000000", std::nullopt},
        {"d", "d=10000000.5", std::nullopt},
        {"d", "d=abc", std::nullopt},
        {"d", "d=5..", " d=5.0;"},
        {"d", "d=5...", std::nullopt},
        {"d", "d=inf", std::nullopt},
        {"d", "d=nan", std::nullopt},
        {"d", "d=", std::nullopt},
        {"d", "d=;;", std::nullopt},
        {"d", "d= ;5", std::nullopt},
        {"d", "D=5", std::nullopt},
        {"d", "no figure", std::nullopt},
        // Only the first occurrence counts.
        {"d", "d=x; d=5", std::nullopt},
        // Comma decimals are not the C locale's.
        {"d", "d=4,5", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(extractDebugLogFigure(testCase.key, testCase.message), testCase.expected)
            << testCase.key << " in " << testCase.message;
    }
}

} // namespace
} // namespace veltrane
