#include <stdexcept>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Hosted/ClientMetricFailureCode.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {
namespace {

TEST(ClientMetricFailureCode, NamedCasesThenTypeNames) {
    EXPECT_EQ(clientMetricFailureCode(CatalogProviderError::commandFailed("brew failed")),
              "CatalogProviderError.commandFailed");
    EXPECT_EQ(clientMetricFailureCode(CatalogProviderError::missingHomebrewExecutable()),
              "CatalogProviderError.missingHomebrewExecutable");
    EXPECT_EQ(clientMetricFailureCode(CancellationError()), "CancellationError");
    EXPECT_EQ(clientMetricFailureCode(std::runtime_error("x")), "runtime_error");
}

} // namespace
} // namespace veltrane
