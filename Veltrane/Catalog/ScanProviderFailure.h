#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Services/NetworkProxySettings.h"

namespace veltrane {

// One update source that failed during a scan; the scan gathers them for its network banner.
struct ScanProviderFailure {
    // The display name of the update source.
    std::string providerName;
    // A user-readable description: the error's own sentence, or the source's time-out text.
    std::string errorDescription;
    bool isNetworkTransportError = false;
    bool isLocalConnectivityFailure = false;

    bool operator==(const ScanProviderFailure&) const = default;

    // Whether `error` is a URL-loading failure of the transport (time-outs, unreachable or
    // unresolvable hosts, lost connections, TLS and certificate failures, no connectivity). Only
    // URLError counts; any other error, and a null pointer, gives false.
    [[nodiscard]] static bool detectsNetworkTransportError(const std::exception& error);
    [[nodiscard]] static bool detectsNetworkTransportError(const std::exception_ptr& error);
    // Whether `error` is a URL-loading failure of this machine's own connectivity (not connected,
    // roaming off, call active, data not allowed). Only URLError counts.
    [[nodiscard]] static bool detectsLocalConnectivityFailure(const std::exception& error);
    [[nodiscard]] static bool detectsLocalConnectivityFailure(const std::exception_ptr& error);
};

// The debug-log category of update-source checks during a scan.
inline constexpr std::string_view scanProviderLogCategory = "scan-provider";

// The message of a provider whose source is unavailable for an item; it reaches the summary only
// when no provider of the same identifier returned an entry for the item. Exact: the evidence
// application compares provider messages with it character for character.
inline constexpr std::string_view updateSourceUnavailableMessage =
    "Update source unavailable. Downloads remain blocked until the publisher\u2019s source is "
    "verified again.";

inline constexpr std::string_view hostedCatalogProviderDisplayName = "Veltrane Catalog";

// The one network problem of a scan that the main window shows as a banner above the inventory.
struct ScanNetworkIssue {
    enum class Severity { limitedCoverage, warning };

    // The sources that could not be reached, without repeats, in code-point order.
    std::vector<std::string> failedProviderNames;
    // From the caller's reachability check; present only in a warning, never empty.
    std::optional<std::string> preflightFailureDetail;
    NetworkProxyMode proxyMode = NetworkProxyMode::system;
    Severity severity = Severity::warning;

    bool operator==(const ScanNetworkIssue&) const = default;

    // The issue of a scan's failures, or none when they do not amount to a network problem:
    // transport failures of individual sources raise it only together with a local connectivity
    // failure or an unreachable hosted service.
    [[nodiscard]] static std::optional<ScanNetworkIssue>
    make(const std::vector<ScanProviderFailure>& failures,
         const std::optional<std::string>& preflightFailureDetail, bool hostedCatalogFailed,
         NetworkProxyMode proxyMode);

    // Whether the hosted catalog service is among the failed names.
    [[nodiscard]] bool includesHostedCatalog() const;
    // The banner's body text; `hostedServiceHost` is the host of the hosted service's base URL.
    [[nodiscard]] std::string message(std::string_view hostedServiceHost) const;
};

// The banner's title for a severity.
[[nodiscard]] std::string title(ScanNetworkIssue::Severity severity);

// The firewall rule the banner copies for the hosted service (not localized).
[[nodiscard]] std::string firewallRuleText(std::string_view hostedServiceHost);

// What the banner shows, decided in core; the view only draws it and forwards the two actions
// (copy `firewallRuleText` to the pasteboard; open the network page of Settings).
struct ScanNetworkIssueBannerContent {
    enum class Tint { orange, blue };

    std::string systemImage;
    Tint tint = Tint::orange;
    std::string title;
    std::string message;
    bool showsCopyFirewallRuleButton = false;

    bool operator==(const ScanNetworkIssueBannerContent&) const = default;

    [[nodiscard]] static ScanNetworkIssueBannerContent make(const ScanNetworkIssue& issue,
                                                            std::string_view hostedServiceHost);
};

// Titles of the banner's buttons.
[[nodiscard]] std::string copyFirewallRuleButtonTitle();
[[nodiscard]] std::string reviewNetworkSettingsButtonTitle();

} // namespace veltrane
