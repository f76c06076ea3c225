#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

// The per-package record of Cargo's `.crates2.json`. Field names are Cargo's own keys.
struct CargoInstallInfo {
    // The version requirement given at install time.
    std::optional<std::string> version_req;
    // Executables the crate installed into `bin/`.
    std::vector<std::string> bins;
    std::vector<std::string> features;
    bool all_features = false;
    bool no_default_features = false;
    std::string profile;
    // Target triple.
    std::optional<std::string> target;
    // Compiler version text Cargo recorded.
    std::optional<std::string> rustc;

    bool operator==(const CargoInstallInfo&) const = default;
};

// One crate that Cargo's install command put into one install root.
struct CargoInstalledPackage {
    // The install root holding `.crates.toml`, `.crates2.json` and `bin/`, in canonical form.
    URL root;
    // The package key under which Cargo lists the crate in both install-record files.
    std::string key;
    std::string name;
    std::string version;
    // Cargo's source identifier ("registry+" and the index URL for a registry).
    std::string source;
    CargoInstallInfo info;
    // Lowercase hexadecimal SHA-256 of the root's `.crates.toml` followed by its `.crates2.json`.
    std::string fingerprint;

    bool operator==(const CargoInstalledPackage&) const = default;
};

// The Cargo state an inventory row carries between scans and updates.
struct CargoPackageRowState {
    CargoInstalledPackage installed;
    // Registry checksum of the release offered as the update; absent when none is offered.
    std::optional<std::string> candidateChecksum;
    // Minimum Rust version declared by that release.
    std::optional<std::string> minimumRust;
    // An update journal of this installation that still needs recovery.
    std::optional<UUID> recoveryID;

    bool operator==(const CargoPackageRowState&) const = default;
};

// Stored in the update journal and with the inventory: absent optionals are left out, every other
// key is required.
void encodeJSON(JSONWriter& writer, const CargoInstallInfo& info);
CargoInstallInfo decodeJSON(const JSONReader& reader, std::type_identity<CargoInstallInfo>);
void encodeJSON(JSONWriter& writer, const CargoInstalledPackage& package);
CargoInstalledPackage decodeJSON(const JSONReader& reader,
                                 std::type_identity<CargoInstalledPackage>);
void encodeJSON(JSONWriter& writer, const CargoPackageRowState& state);
CargoPackageRowState decodeJSON(const JSONReader& reader, std::type_identity<CargoPackageRowState>);

} // namespace veltrane

template <>
struct std::hash<veltrane::CargoInstallInfo> {
    std::size_t operator()(const veltrane::CargoInstallInfo& info) const;
};
template <>
struct std::hash<veltrane::CargoInstalledPackage> {
    std::size_t operator()(const veltrane::CargoInstalledPackage& package) const;
};
template <>
struct std::hash<veltrane::CargoPackageRowState> {
    std::size_t operator()(const veltrane::CargoPackageRowState& state) const;
};
