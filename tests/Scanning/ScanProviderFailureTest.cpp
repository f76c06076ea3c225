#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {
namespace {

using Severity = ScanNetworkIssue::Severity;

struct ClassificationCase {
    int code;
    bool transport;
    bool local;
};

TEST(ScanProviderFailureTest, ClassifiesURLErrorsByCode) {
    const ClassificationCase cases[] = {
        {-1001, true, false}, // timed out
        {-1003, true, false},  {-1004, true, false},  {-1005, true, false},  {-1006, true, false},
        {-1009, true, true}, // not connected to the internet
        {-1018, true, true},   {-1019, true, true},   {-1020, true, true},   {-1200, true, false},
        {-1201, true, false},  {-1202, true, false},  {-1203, true, false},  {-1204, true, false},
        {-1205, true, false},  {-1206, true, false},  {-1, false, false}, // unknown
        {-999, false, false},                                             // cancelled
        {-1000, false, false}, {-1011, false, false}, {-1103, false, false}, {-1207, false, false},
        {-1017, false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.code);
        const URLError error(static_cast<URLError::Code>(testCase.code));
        EXPECT_EQ(ScanProviderFailure::detectsNetworkTransportError(error), testCase.transport);
        EXPECT_EQ(ScanProviderFailure::detectsLocalConnectivityFailure(error), testCase.local);
        const auto captured = std::make_exception_ptr(error);
        EXPECT_EQ(ScanProviderFailure::detectsNetworkTransportError(captured), testCase.transport);
        EXPECT_EQ(ScanProviderFailure::detectsLocalConnectivityFailure(captured), testCase.local);
    }
}

TEST(ScanProviderFailureTest, ErrorsOutsideURLLoadingNeverCount) {
    const std::vector<std::exception_ptr> errors = {
        std::make_exception_ptr(std::runtime_error("could not decode the feed")),
        std::make_exception_ptr(CancellationError()),
        std::make_exception_ptr(Error("The request timed out.")),
        std::make_exception_ptr(42),
        nullptr,
    };
    for (const auto& error : errors) {
        EXPECT_FALSE(ScanProviderFailure::detectsNetworkTransportError(error));
        EXPECT_FALSE(ScanProviderFailure::detectsLocalConnectivityFailure(error));
    }
}

ScanProviderFailure failure(std::string name, bool transport, bool local = false) {
    return {std::move(name), "failed", transport, local};
}

TEST(ScanNetworkIssueTest, TransportFailuresOfSourcesAloneRaiseNoIssue) {
    EXPECT_FALSE(ScanNetworkIssue::make({}, std::nullopt, false, NetworkProxyMode::system));
    EXPECT_FALSE(ScanNetworkIssue::make({failure("Sparkle", true), failure("GitHub", true)},
                                        "Preflight failed.", false, NetworkProxyMode::system));
    // A local connectivity flag without a transport failure raises nothing either: no names.
    EXPECT_FALSE(ScanNetworkIssue::make({failure("Sparkle", false, true)}, std::nullopt, false,
                                        NetworkProxyMode::system));
}

TEST(ScanNetworkIssueTest, ALocalConnectivityFailureTurnsSourceFailuresIntoAWarning) {
    // The local failure need not be a transport failure itself to raise the banner; repeated and
    // non-transport names are not listed; names sort by code point (upper case first).
    const auto issue =
        ScanNetworkIssue::make({failure("alpha", true), failure("Zeta", true),
                                failure("alpha", true), failure("Decoder", false, true)},
                               "  \n  ", false, NetworkProxyMode::system);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->failedProviderNames, (std::vector<std::string>{"Zeta", "alpha"}));
    EXPECT_EQ(issue->severity, Severity::warning);
    EXPECT_EQ(issue->preflightFailureDetail, std::nullopt); // white space only is left out
    EXPECT_EQ(issue->message("api.example.test"),
              "Update sources could not be reached: Zeta, alpha. Results may be incomplete. Check "
              "your internet connection, then run the scan again.");
    const auto banner = ScanNetworkIssueBannerContent::make(*issue, "api.example.test");
    EXPECT_EQ(banner.title, "Network Problems During Scan");
    EXPECT_EQ(banner.systemImage, "wifi.exclamationmark");
    EXPECT_EQ(banner.tint, ScanNetworkIssueBannerContent::Tint::orange);
    EXPECT_FALSE(banner.showsCopyFirewallRuleButton);
}

TEST(ScanNetworkIssueTest, OnlyTheHostedServiceUnreachableIsLimitedCoverage) {
    const auto issue = ScanNetworkIssue::make({failure("Sparkle", false)}, "Preflight failed.",
                                              true, NetworkProxyMode::manual);
    ASSERT_TRUE(issue);
    EXPECT_EQ(*issue, (ScanNetworkIssue{{"Veltrane Catalog"},
                                        std::nullopt,
                                        NetworkProxyMode::manual,
                                        Severity::limitedCoverage}));
    EXPECT_EQ(issue->message("api.example.test"),
              "A firewall or network filter may be blocking api.example.test. Allow Veltrane "
              "outbound HTTPS access to api.example.test on TCP port 443; no inbound rule is "
              "needed. The scan will continue with local inventory evidence, but hosted matches "
              "and release metadata may be missing. After allowing access, run the scan again.");
    const auto banner = ScanNetworkIssueBannerContent::make(*issue, "api.example.test");
    EXPECT_EQ(banner.title, "Veltrane API Could Not Be Reached");
    EXPECT_EQ(banner.systemImage, "info.circle.fill");
    EXPECT_EQ(banner.tint, ScanNetworkIssueBannerContent::Tint::blue);
    EXPECT_TRUE(banner.showsCopyFirewallRuleButton);
}

TEST(ScanNetworkIssueTest, HostedServiceAndAnotherSourceGiveAWarningWithEverySentence) {
    const struct {
        NetworkProxyMode mode;
        const char* sentence;
    } cases[] = {
        {NetworkProxyMode::system, "Check your internet connection, then run the scan again."},
        {NetworkProxyMode::manual, "Veltrane is routing traffic through a manually configured "
                                   "proxy — review it in Settings if this persists."},
        {NetworkProxyMode::direct, "Veltrane is bypassing system proxy settings (direct "
                                   "connection) — review this in Settings if this persists."},
    };
    for (const auto& testCase : cases) {
        // The hosted catalog's own failure record counts once with the unreachable service.
        const auto issue = ScanNetworkIssue::make(
            {failure("Veltrane Catalog", true), failure("GitHub Releases", true)},
            "  The hosted service did not answer.\n", true, testCase.mode);
        ASSERT_TRUE(issue);
        EXPECT_EQ(issue->failedProviderNames,
                  (std::vector<std::string>{"GitHub Releases", "Veltrane Catalog"}));
        EXPECT_EQ(issue->severity, Severity::warning);
        EXPECT_EQ(issue->preflightFailureDetail, "The hosted service did not answer.");
        EXPECT_EQ(issue->message("api.example.test"),
                  std::string("The hosted service did not answer. Allow Veltrane outbound HTTPS "
                              "access to api.example.test on TCP port 443; no inbound rule is "
                              "needed. Update sources could not be reached: GitHub Releases. "
                              "Results may be incomplete. ") +
                      testCase.sentence);
        EXPECT_TRUE(ScanNetworkIssueBannerContent::make(*issue, "api.example.test")
                        .showsCopyFirewallRuleButton);
    }
}

TEST(ScanNetworkIssueTest, FirewallRuleNamesTheHost) {
    EXPECT_EQ(firewallRuleText("api.example.test"),
              "Allow api.example.test for Veltrane — outbound HTTPS (TCP port 443). No inbound "
              "rule is required.");
}

} // namespace
} // namespace veltrane
