#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// The optional features (extras) of an environment's packages: what each package offers and what
// the user confirmed as in use, both keyed by package name.
struct PythonOptionalFeatures {
    std::map<std::string, std::vector<std::string>> options;
    std::map<std::string, std::vector<std::string>> selected;

    bool operator==(const PythonOptionalFeatures&) const = default;
};

// Keys "options" and "selected", both required.
void encodeJSON(JSONWriter& writer, const PythonOptionalFeatures& features);
PythonOptionalFeatures decodeJSON(const JSONReader& reader,
                                  std::type_identity<PythonOptionalFeatures>);

} // namespace veltrane

template <>
struct std::hash<veltrane::PythonOptionalFeatures> {
    std::size_t operator()(const veltrane::PythonOptionalFeatures& features) const;
};
