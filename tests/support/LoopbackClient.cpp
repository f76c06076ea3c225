#include "tests/support/LoopbackClient.h"

#include <optional>
#include <string>

#include "tests/support/TestCertificate.h"

namespace veltrane::testing {

VeltraneHTTPClient::Configuration loopbackClientConfiguration() {
    VeltraneHTTPClient::Configuration configuration;
    configuration.settingsProvider = [] {
        NetworkProxySettings settings;
        settings.mode = NetworkProxyMode::direct;
        return settings;
    };
    configuration.passwordProvider = [] { return std::optional<std::string>(); };
    configuration.transportOptions.extraTrustedCertificateFile =
        TestCertificate::shared().certificatePath();
    return configuration;
}

} // namespace veltrane::testing
