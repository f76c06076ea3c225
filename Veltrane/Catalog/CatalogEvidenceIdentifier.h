#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// A stable identifier for the evidence of a catalog source whose answers depend on some inputs:
// the label, ":", and the lower-case hexadecimal SHA-256 digest of the components, each written
// as its UTF-8 byte count in decimal, ":" and the component, one after another without
// separators. The length prefixes keep ["ab", "c"] and ["a", "bc"] apart. Pure; cannot fail.
[[nodiscard]] std::string catalogEvidenceIdentifier(std::string_view label,
                                                    const std::vector<std::string>& components);

} // namespace veltrane
