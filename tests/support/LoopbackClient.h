#pragma once

#include "Veltrane/Services/VeltraneHTTPClient.h"

namespace veltrane::testing {

// A client configuration for the loopback HTTPS servers of the tests: no proxy, no proxy
// password, and the shared test certificate trusted.
[[nodiscard]] VeltraneHTTPClient::Configuration loopbackClientConfiguration();

} // namespace veltrane::testing
