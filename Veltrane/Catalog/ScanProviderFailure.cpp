#include "Veltrane/Catalog/ScanProviderFailure.h"

#include <algorithm>
#include <iterator>

#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// URL error codes without a named case in URLError: the platform reports them for cellular and
// client-certificate situations, and a transport bridging another library may produce them.
constexpr int internationalRoamingOffCode = -1018;
constexpr int callIsActiveCode = -1019;
constexpr int dataNotAllowedCode = -1020;
constexpr int clientCertificateRequiredCode = -1206;

std::optional<int> urlErrorCode(const std::exception& error) {
    if (const auto* urlError = dynamic_cast<const URLError*>(&error)) {
        return static_cast<int>(urlError->code());
    }
    return std::nullopt;
}

std::optional<int> urlErrorCode(const std::exception_ptr& error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return urlErrorCode(caught);
    } catch (...) {
        return std::nullopt;
    }
}

bool isLocalConnectivityCode(int code) {
    return code == static_cast<int>(URLError::Code::notConnectedToInternet) ||
           code == internationalRoamingOffCode || code == callIsActiveCode ||
           code == dataNotAllowedCode;
}

bool isTransportCode(int code) {
    using Code = URLError::Code;
    switch (static_cast<Code>(code)) {
    case Code::timedOut:
    case Code::cannotFindHost:
    case Code::cannotConnectToHost:
    case Code::networkConnectionLost:
    case Code::dnsLookupFailed:
    case Code::secureConnectionFailed:
    case Code::serverCertificateHasBadDate:
    case Code::serverCertificateUntrusted:
    case Code::serverCertificateHasUnknownRoot:
    case Code::serverCertificateNotYetValid:
    case Code::clientCertificateRejected:
        return true;
    default:
        return code == clientCertificateRequiredCode || isLocalConnectivityCode(code);
    }
}

std::string proxyModeSentence(NetworkProxyMode mode) {
    switch (mode) {
    case NetworkProxyMode::system:
        return localized("Check your internet connection, then run the scan again.");
    case NetworkProxyMode::manual:
        return localized("Veltrane is routing traffic through a manually configured proxy — review "
                         "it in Settings if this persists.");
    case NetworkProxyMode::direct:
        return localized("Veltrane is bypassing system proxy settings (direct connection) — review "
                         "this in Settings if this persists.");
    }
    return {};
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

} // namespace

bool ScanProviderFailure::detectsNetworkTransportError(const std::exception& error) {
    const auto code = urlErrorCode(error);
    return code && isTransportCode(*code);
}

bool ScanProviderFailure::detectsNetworkTransportError(const std::exception_ptr& error) {
    const auto code = urlErrorCode(error);
    return code && isTransportCode(*code);
}

bool ScanProviderFailure::detectsLocalConnectivityFailure(const std::exception& error) {
    const auto code = urlErrorCode(error);
    return code && isLocalConnectivityCode(*code);
}

bool ScanProviderFailure::detectsLocalConnectivityFailure(const std::exception_ptr& error) {
    const auto code = urlErrorCode(error);
    return code && isLocalConnectivityCode(*code);
}

std::optional<ScanNetworkIssue>
ScanNetworkIssue::make(const std::vector<ScanProviderFailure>& failures,
                       const std::optional<std::string>& preflightFailureDetail,
                       bool hostedCatalogFailed, NetworkProxyMode proxyMode) {
    std::vector<std::string> names;
    for (const auto& failure : failures) {
        if (failure.isNetworkTransportError) {
            names.push_back(failure.providerName);
        }
    }
    if (hostedCatalogFailed) {
        names.emplace_back(hostedCatalogProviderDisplayName);
    }
    // std::string compares bytes, which for UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.empty()) {
        return std::nullopt;
    }

    const bool namesHostedCatalog =
        std::find(names.begin(), names.end(), hostedCatalogProviderDisplayName) != names.end();
    const bool anyLocalFailure =
        std::any_of(failures.begin(), failures.end(), [](const ScanProviderFailure& failure) {
            return failure.isLocalConnectivityFailure;
        });
    if (!namesHostedCatalog && !anyLocalFailure) {
        return std::nullopt;
    }

    ScanNetworkIssue issue;
    issue.severity =
        namesHostedCatalog && names.size() == 1 ? Severity::limitedCoverage : Severity::warning;
    if (issue.severity == Severity::warning && preflightFailureDetail) {
        auto detail = text::trimmed(*preflightFailureDetail);
        if (!detail.empty()) {
            issue.preflightFailureDetail = std::move(detail);
        }
    }
    issue.failedProviderNames = std::move(names);
    issue.proxyMode = proxyMode;
    return issue;
}

bool ScanNetworkIssue::includesHostedCatalog() const {
    return std::find(failedProviderNames.begin(), failedProviderNames.end(),
                     hostedCatalogProviderDisplayName) != failedProviderNames.end();
}

std::string ScanNetworkIssue::message(std::string_view hostedServiceHost) const {
    if (severity == Severity::limitedCoverage) {
        return localizedFormat(
            localized("A firewall or network filter may be blocking %@. Allow Veltrane outbound "
                      "HTTPS access to %@ on TCP port 443; no inbound rule is needed. The scan "
                      "will continue with local inventory evidence, but hosted matches and release "
                      "metadata may be missing. After allowing access, run the scan again."),
            {hostedServiceHost, hostedServiceHost});
    }

    std::vector<std::string> sentences;
    if (preflightFailureDetail) {
        sentences.push_back(*preflightFailureDetail);
    }
    if (includesHostedCatalog()) {
        sentences.push_back(localizedFormat(
            localized("Allow Veltrane outbound HTTPS access to %@ on TCP port 443; no inbound rule "
                      "is needed."),
            {hostedServiceHost}));
    }
    std::vector<std::string> otherNames;
    std::copy_if(failedProviderNames.begin(), failedProviderNames.end(),
                 std::back_inserter(otherNames),
                 [](const std::string& name) { return name != hostedCatalogProviderDisplayName; });
    if (!otherNames.empty()) {
        sentences.push_back(
            localizedFormat(localized("Update sources could not be reached: %@. Results may be "
                                      "incomplete."),
                            {joined(otherNames, ", ")}));
    }
    sentences.push_back(proxyModeSentence(proxyMode));
    return joined(sentences, " ");
}

std::string title(ScanNetworkIssue::Severity severity) {
    switch (severity) {
    case ScanNetworkIssue::Severity::warning:
        return localized("Network Problems During Scan");
    case ScanNetworkIssue::Severity::limitedCoverage:
        return localized("Veltrane API Could Not Be Reached");
    }
    return {};
}

std::string firewallRuleText(std::string_view hostedServiceHost) {
    std::string text = "Allow ";
    text += hostedServiceHost;
    text += " for Veltrane — outbound HTTPS (TCP port 443). No inbound rule is required.";
    return text;
}

ScanNetworkIssueBannerContent
ScanNetworkIssueBannerContent::make(const ScanNetworkIssue& issue,
                                    std::string_view hostedServiceHost) {
    const bool warning = issue.severity == ScanNetworkIssue::Severity::warning;
    ScanNetworkIssueBannerContent content;
    content.systemImage = warning ? "wifi.exclamationmark" : "info.circle.fill";
    content.tint = warning ? Tint::orange : Tint::blue;
    content.title = veltrane::title(issue.severity);
    content.message = issue.message(hostedServiceHost);
    content.showsCopyFirewallRuleButton = issue.includesHostedCatalog();
    return content;
}

std::string copyFirewallRuleButtonTitle() {
    return localized("Copy Firewall Rule");
}

std::string reviewNetworkSettingsButtonTitle() {
    return localized("Review Network Settings");
}

} // namespace veltrane
