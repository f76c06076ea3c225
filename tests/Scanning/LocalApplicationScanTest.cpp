#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/LocalApplicationScan.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

std::vector<URL> candidateURLs(int count) {
    std::vector<URL> urls;
    for (int index = 0; index < count; ++index) {
        urls.push_back(URL::fileURL("/Apps/App" + std::to_string(index) + ".app", true));
    }
    return urls;
}

TEST(LocalScanTexts, RootLineNamesFirstErrorOnlyWhenThereIsOne) {
    ApplicationScanRootEnumerationResult result;
    result.root = {"root-2", ApplicationScanRootKind::additional, "user",
                   URL::fileURL("/home/u/Apps", true)};
    result.candidateURLs = candidateURLs(3);
    EXPECT_EQ(rootEnumerationLogMessage(result),
              "Root enumeration completed; rootID=root-2; kind=additional; location=user; "
              "candidates=3; errors=0.");
    result.errorDescriptions = {"domain=NSPOSIXErrorDomain code=13",
                                "domain=NSPOSIXErrorDomain code=2"};
    EXPECT_EQ(rootEnumerationLogMessage(result),
              "Root enumeration completed; rootID=root-2; kind=additional; location=user; "
              "candidates=3; errors=2; firstError=domain=NSPOSIXErrorDomain code=13.");
}

TEST(LocalScanTexts, SummarySortsReasonsByRawText) {
    using Reason = ApplicationInspectionRejectionReason;
    EXPECT_EQ(rejectionReasonsSummary({}), "none");
    EXPECT_EQ(rejectionReasonsSummary({{Reason::invalidBundle, 2}, {Reason::excludedComponent, 1}}),
              "excluded_component=1,invalid_bundle=2");
    EXPECT_EQ(inspectionSummaryLogMessage({0, 0, 0, 0, 0, 0, "none"}),
              "Application inspection completed; roots=0; candidates=0; accepted=0; rejected=0; "
              "duplicatePaths=0; duplicateCandidates=0; rejectionReasons=none.");
}

} // namespace
} // namespace veltrane
