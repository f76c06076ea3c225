#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The managers that can own a Python environment; stored as the case names. Every case other
// than `ordinaryUV` is a native manager with its own records.
enum class PythonPackageManagerAdapter {
    ordinaryUV,
    uvTool,
    pipx,
    conda,
    uvProject,
    poetry,
    pipenv
};

inline constexpr auto pythonPackageManagerAdapterRawValues =
    makeRawValueTable<PythonPackageManagerAdapter>({
        {PythonPackageManagerAdapter::ordinaryUV, "ordinaryUV"},
        {PythonPackageManagerAdapter::uvTool, "uvTool"},
        {PythonPackageManagerAdapter::pipx, "pipx"},
        {PythonPackageManagerAdapter::conda, "conda"},
        {PythonPackageManagerAdapter::uvProject, "uvProject"},
        {PythonPackageManagerAdapter::poetry, "poetry"},
        {PythonPackageManagerAdapter::pipenv, "pipenv"},
    });
inline std::string_view toRawValue(PythonPackageManagerAdapter adapter) {
    return pythonPackageManagerAdapterRawValues.toRaw(adapter);
}
inline std::optional<PythonPackageManagerAdapter>
fromRawValue(std::string_view raw, std::type_identity<PythonPackageManagerAdapter>) {
    return pythonPackageManagerAdapterRawValues.fromRaw(raw);
}

// A place that may hold a Python environment: its root, the interpreter found for it and the
// manager that discovery names for it, if any.
struct PythonEnvironmentCandidate {
    URL root;
    URL interpreter;
    std::optional<PythonPackageManagerAdapter> ownerHint;

    bool operator==(const PythonEnvironmentCandidate&) const = default;
};

// Keys "root", "interpreter" and "ownerHint" (left out when there is no hint); an unknown
// manager fails decoding.
void encodeJSON(JSONWriter& writer, const PythonEnvironmentCandidate& candidate);
PythonEnvironmentCandidate decodeJSON(const JSONReader& reader,
                                      std::type_identity<PythonEnvironmentCandidate>);

} // namespace veltrane

template <>
struct std::hash<veltrane::PythonEnvironmentCandidate> {
    std::size_t operator()(const veltrane::PythonEnvironmentCandidate& candidate) const;
};
