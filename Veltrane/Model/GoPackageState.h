#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

// One Go-built executable in one Go bin folder, as the executable inspector reports it.
struct GoToolInstallation {
    // The main module of a build.
    struct Module {
        std::string path;
        // As recorded, for example "v1.2.3".
        std::string version;
        // "h1:" and the Base64 of a 32-byte digest, when the toolchain recorded one.
        std::optional<std::string> sum;

        bool operator==(const Module&) const = default;
    };

    // Build information the Go toolchain embedded in one architecture slice.
    struct Build {
        // "unverified" when the inspector could not read one.
        std::string goVersion;
        // Import path of the main package that was built.
        std::string command;
        Module module;
        // Build settings such as GOARCH, GOOS, CGO_ENABLED, -buildmode, -compiler.
        std::map<std::string, std::string> settings;
        std::int64_t dependencyCount = 0;
        bool hasReplacement = false;
        // A setting the inspector does not recognise was recorded.
        bool customBuild = false;
        // Lowercase hexadecimal SHA-256 of the embedded build information in its text form.
        std::string fingerprint;

        bool operator==(const Build&) const = default;
    };

    struct Slice {
        // "arm64" or "amd64".
        std::string architecture;
        Build build;

        bool operator==(const Slice&) const = default;
    };

    struct Evidence {
        // Lowercase hexadecimal SHA-256 of the whole file.
        std::string sha256;
        std::int64_t size = 0;
        // One per architecture slice of the file.
        std::vector<Slice> slices;

        bool operator==(const Evidence&) const = default;
    };

    // Identity key of the executable ("go-tool:" and a digest).
    std::string id;
    // Absolute path of the bin folder that holds the executable.
    std::string root;
    // File name inside `root`.
    std::string executable;
    // The inspector's verdict, one of six texts such as "versioned_tool_candidate".
    std::string classification;
    // Always false in a row the application accepts.
    bool canUpdate = false;
    Evidence evidence;

    bool operator==(const GoToolInstallation&) const = default;
};

// The Go state of one inventory row.
struct GoPackageState {
    GoToolInstallation installed;
    // Minimum Go version declared by the release offered as the update.
    std::optional<std::string> minimumGo;
    // The module's public source passed qualification in the last release check.
    bool sourceQualified = false;
    // A finished update journal whose verified backup can restore the previous executable.
    std::optional<UUID> backupID;
    // An unfinished update journal of this executable: the row must be restored first.
    std::optional<UUID> recoveryID;

    bool operator==(const GoPackageState&) const = default;
};

// The inspector, the update journal and the stored inventory share this form: every key is
// required (null included) except `Module.sum` and the optionals of `GoPackageState`, which are
// left out when absent.
void encodeJSON(JSONWriter& writer, const GoToolInstallation::Module& module);
GoToolInstallation::Module decodeJSON(const JSONReader& reader,
                                      std::type_identity<GoToolInstallation::Module>);
void encodeJSON(JSONWriter& writer, const GoToolInstallation::Build& build);
GoToolInstallation::Build decodeJSON(const JSONReader& reader,
                                     std::type_identity<GoToolInstallation::Build>);
void encodeJSON(JSONWriter& writer, const GoToolInstallation::Slice& slice);
GoToolInstallation::Slice decodeJSON(const JSONReader& reader,
                                     std::type_identity<GoToolInstallation::Slice>);
void encodeJSON(JSONWriter& writer, const GoToolInstallation::Evidence& evidence);
GoToolInstallation::Evidence decodeJSON(const JSONReader& reader,
                                        std::type_identity<GoToolInstallation::Evidence>);
void encodeJSON(JSONWriter& writer, const GoToolInstallation& installation);
GoToolInstallation decodeJSON(const JSONReader& reader, std::type_identity<GoToolInstallation>);
void encodeJSON(JSONWriter& writer, const GoPackageState& state);
GoPackageState decodeJSON(const JSONReader& reader, std::type_identity<GoPackageState>);

} // namespace veltrane

template <>
struct std::hash<veltrane::GoToolInstallation::Module> {
    std::size_t operator()(const veltrane::GoToolInstallation::Module& module) const;
};
template <>
struct std::hash<veltrane::GoToolInstallation::Build> {
    std::size_t operator()(const veltrane::GoToolInstallation::Build& build) const;
};
template <>
struct std::hash<veltrane::GoToolInstallation::Slice> {
    std::size_t operator()(const veltrane::GoToolInstallation::Slice& slice) const;
};
template <>
struct std::hash<veltrane::GoToolInstallation::Evidence> {
    std::size_t operator()(const veltrane::GoToolInstallation::Evidence& evidence) const;
};
template <>
struct std::hash<veltrane::GoToolInstallation> {
    std::size_t operator()(const veltrane::GoToolInstallation& installation) const;
};
template <>
struct std::hash<veltrane::GoPackageState> {
    std::size_t operator()(const veltrane::GoPackageState& state) const;
};
