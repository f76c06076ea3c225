#pragma once

// The application's HTTP client as tests use it against the loopback servers: no proxy, no
// password, and the shared test certificate trusted in addition to the system's.

#include <optional>
#include <string>
#include <utility>

#include "Veltrane/Services/VeltraneHTTPClient.h"

#include "tests/support/TestCertificate.h"

namespace veltrane::testing {

[[nodiscard]] inline VeltraneHTTPClient loopbackHTTPClient(LogSink& log) {
    VeltraneHTTPClient::Configuration configuration;
    configuration.settingsProvider = [] {
        NetworkProxySettings settings;
        settings.mode = NetworkProxyMode::direct;
        return settings;
    };
    configuration.passwordProvider = [] { return std::optional<std::string>(); };
    configuration.transportOptions.extraTrustedCertificateFile =
        TestCertificate::shared().certificatePath();
    return VeltraneHTTPClient(std::move(configuration), log);
}

} // namespace veltrane::testing
