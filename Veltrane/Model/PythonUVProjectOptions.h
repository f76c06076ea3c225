#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The uv projects, dependency groups and extras chosen for an environment, each list in strictly
// ascending order.
struct PythonUVProjectSelection {
    std::vector<std::string> packages;
    std::vector<std::string> groups;
    std::vector<std::string> extras;

    bool operator==(const PythonUVProjectSelection&) const = default;
};

// What a uv workspace offers an environment.
struct PythonUVProjectOptions {
    struct Member {
        // The member project's name; selections name packages by it.
        std::string name;
        // Directory relative to the workspace root; "." is the root itself.
        std::string path;
        // The member's manifest as the project reader recorded it.
        std::string manifest;
        // True when the member is built and installed as a package.
        std::optional<bool> packaged;

        bool operator==(const Member&) const = default;
    };

    // The workspace root directory.
    URL root;
    // The workspace's projects, the root project included when it is one.
    std::vector<Member> members;
    // Member patterns relative to `root`, "/"-separated shell-style components.
    std::vector<std::string> patterns;
    std::vector<std::string> exclusions;
    // Dependency groups on offer.
    std::vector<std::string> groups;
    // Optional features on offer.
    std::vector<std::string> extras;
    // The workspace's default selection.
    PythonUVProjectSelection defaults;

    bool operator==(const PythonUVProjectOptions&) const = default;
};

// Keys are the field names, all required except a member's "packaged", which is left out when
// absent.
void encodeJSON(JSONWriter& writer, const PythonUVProjectSelection& selection);
PythonUVProjectSelection decodeJSON(const JSONReader& reader,
                                    std::type_identity<PythonUVProjectSelection>);
void encodeJSON(JSONWriter& writer, const PythonUVProjectOptions::Member& member);
PythonUVProjectOptions::Member decodeJSON(const JSONReader& reader,
                                          std::type_identity<PythonUVProjectOptions::Member>);
void encodeJSON(JSONWriter& writer, const PythonUVProjectOptions& options);
PythonUVProjectOptions decodeJSON(const JSONReader& reader,
                                  std::type_identity<PythonUVProjectOptions>);

} // namespace veltrane

template <>
struct std::hash<veltrane::PythonUVProjectSelection> {
    std::size_t operator()(const veltrane::PythonUVProjectSelection& selection) const;
};
template <>
struct std::hash<veltrane::PythonUVProjectOptions::Member> {
    std::size_t operator()(const veltrane::PythonUVProjectOptions::Member& member) const;
};
template <>
struct std::hash<veltrane::PythonUVProjectOptions> {
    std::size_t operator()(const veltrane::PythonUVProjectOptions& options) const;
};
