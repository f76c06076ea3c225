#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Packages/NPMVersion.h"

namespace veltrane {

// Longer texts are never Go module versions.
inline constexpr std::size_t goPackageVersionMaximumLength = 256;

// A Go module version: "v1.4.2", "v2.0.0-rc.1", "v3.1.0+incompatible", or a pseudo-version such as
// "v0.0.0-20240101000000-abcdef123456" (whose single pre-release identifier orders it after every
// numbered pre-release of the same core).
struct GoPackageVersion {
    // The text exactly as given, with its "v" and any "+incompatible".
    std::string raw;
    // The semantic value: three core numbers and the pre-release identifiers.
    NPMVersion value;

    // Absent unless the text has at most `goPackageVersionMaximumLength` characters, starts with
    // "v", and the rest is a strict semantic version (`NPMVersion::parse`) whose only build
    // metadata, if any, is "+incompatible".
    [[nodiscard]] static std::optional<GoPackageVersion> parse(std::string_view text);

    // By value only: "+incompatible" makes no difference to equality or order, and `raw` is not
    // compared.
    friend bool operator==(const GoPackageVersion& a, const GoPackageVersion& b) {
        return a.value == b.value;
    }
    friend std::weak_ordering operator<=>(const GoPackageVersion& a, const GoPackageVersion& b) {
        return a.value <=> b.value;
    }
};

} // namespace veltrane

template <>
struct std::hash<veltrane::GoPackageVersion> {
    std::size_t operator()(const veltrane::GoPackageVersion& version) const {
        return std::hash<veltrane::NPMVersion>{}(version.value);
    }
};
