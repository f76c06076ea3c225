#include "Veltrane/Catalog/CatalogHTTPError.h"

#include <algorithm>
#include <utility>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

std::string hostedCatalogDebugDescription(int statusCode, const std::optional<std::string>& code) {
    std::string text = "HostedCatalogHTTPError(statusCode: " + std::to_string(statusCode);
    if (code) {
        text += ", code: " + *code;
    }
    return text + ")";
}

} // namespace

std::optional<std::string> noStoredGitHubAccessToken(Date /*now*/) {
    return std::nullopt;
}

GitHubTokenSources standardGitHubTokenSources() {
    return {
        .freshStoredAccessToken = noStoredGitHubAccessToken,
        .environment = processEnvironment(),
        .clock = &systemClock(),
    };
}

std::optional<std::string> resolveGitHubToken(const GitHubTokenSources& sources) {
    const Clock& clock = sources.clock != nullptr ? *sources.clock : systemClock();
    if (sources.freshStoredAccessToken) {
        if (auto token = sources.freshStoredAccessToken(clock.now())) {
            return token;
        }
    }
    if (!sources.environment) {
        return std::nullopt;
    }
    for (const std::string_view name : gitHubTokenEnvironmentVariables) {
        if (const auto value = sources.environment(name)) {
            std::string token = text::trimmed(*value);
            if (!token.empty()) {
                return token;
            }
        }
    }
    return std::nullopt;
}

std::string gitHubReleaseLookupFailureMessage(int statusCode) {
    const std::string status = std::to_string(statusCode);
    if (statusCode == 403 || statusCode == 429) {
        return "GitHub release lookup was rate-limited (HTTP " + status +
               "). Connect GitHub under Settings > Updates to raise the limit.";
    }
    return "GitHub release lookup returned HTTP " + status + ".";
}

HostedCatalogHTTPError::HostedCatalogHTTPError(int statusCode, std::optional<std::string> code)
    : Error("Veltrane catalog returned HTTP " + std::to_string(statusCode) + ".",
            hostedCatalogDebugDescription(statusCode, code))
    , statusCode_(statusCode)
    , code_(std::move(code)) {}

bool isSplittableHostedCatalogFailure(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const HostedCatalogHTTPError& failure) {
        const std::string code = failure.code().value_or("");
        if (std::ranges::find(hostedCatalogUpstreamFailureCodes, code) !=
            hostedCatalogUpstreamFailureCodes.end()) {
            return false;
        }
        return failure.statusCode() == 500 || failure.statusCode() == 502;
    } catch (...) {
        return false;
    }
}

} // namespace veltrane
