#include "Veltrane/Updates/DiskImageAttachError.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(DiskImageAttachErrorTest, NeedsACancelledAttachAndAnAgreementMention) {
    struct Case {
        std::int32_t status;
        const char* output;
        bool expected;
    };
    const Case cases[] = {
        {1, "hdiutil: attach canceled; the EULA was not accepted", true},
        {1, "Operation Canceled by the License Agreement", true},
        {0, "attach canceled eula", false},
        {1, "attach canceled", false},
        {1, "license agreement shown", false},
        {1, "attach failed - no mountable file systems", false},
        {-1, "ATTACH CANCELED: EULA", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyDiskImageAttachError(c.status, c.output), c.expected) << c.output;
    }
}

} // namespace
} // namespace veltrane
