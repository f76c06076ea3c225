#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The information-dictionary key that overrides the hosted API's base URL.
inline constexpr std::string_view apiBaseURLInfoKey = "VeltraneAPIBaseURL";
// The bundle identifier of the staging build (exact comparison).
inline constexpr std::string_view stagingAPIBundleIdentifier =
    "com.zantiva-technologies.Veltrane.staging";
// Where a staging build without a correct override sends its requests: a host under the
// top-level domain reserved for invalid names, so that nothing reaches any server.
inline constexpr std::string_view stagingAPIPlaceholderURL = "https://api.veltrane-staging.invalid";

// The production base URL and the staging API host are deployment values supplied as build
// settings (VELTRANE_PRODUCTION_API_BASE_URL, VELTRANE_STAGING_API_HOST). Unset, the production
// base URL is an https URL without host (no request reaches any server and no host matches it)
// and no override is accepted by a staging build.
[[nodiscard]] const URL& productionAPIBaseURL();
// Lower-cased; empty when not configured.
[[nodiscard]] std::string_view stagingAPIHost();

// The base URL of the hosted API for this information dictionary: the override when it is a plain
// https origin (reduced to scheme and lower-cased host), otherwise the production URL, or the
// staging placeholder for a staging build.
[[nodiscard]] URL resolveAPIBaseURL(const PropertyListValue::Dictionary* infoDictionary);
// The host of the resolved base URL for the main bundle, else the production host ("" when not
// configured).
[[nodiscard]] std::string resolvedAPIHost(const MainBundle& bundle);

} // namespace veltrane
