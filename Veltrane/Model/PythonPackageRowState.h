#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/PythonEnvironmentCandidate.h"
#include "Veltrane/Model/PythonOptionalFeatures.h"
#include "Veltrane/Model/PythonUVProjectOptions.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

// The phases of an operation journal on a Python environment, in the order of their codes;
// stored as the case names.
enum class PythonPackageOperationPhase {
    staged = 0,           // receipt and wheels kept; the environment is untouched
    backingUp = 1,        // the backup copy is being made; the environment is untouched
    preparingRestore = 2, // the current state has been fingerprinted for a restore
    mutating = 3,         // the backup is complete and the environment is being changed
    verified = 4,         // the changed environment matches the expected result
    restored = 5,         // back at the backup copy, or never changed
    recoveryRequired = 6, // failed after the environment may have changed: only a restore helps
    committed = 7,        // finished; the result stands
};

inline constexpr auto pythonPackageOperationPhaseRawValues =
    makeRawValueTable<PythonPackageOperationPhase>({
        {PythonPackageOperationPhase::staged, "staged"},
        {PythonPackageOperationPhase::backingUp, "backingUp"},
        {PythonPackageOperationPhase::preparingRestore, "preparingRestore"},
        {PythonPackageOperationPhase::mutating, "mutating"},
        {PythonPackageOperationPhase::verified, "verified"},
        {PythonPackageOperationPhase::restored, "restored"},
        {PythonPackageOperationPhase::recoveryRequired, "recoveryRequired"},
        {PythonPackageOperationPhase::committed, "committed"},
    });
inline std::string_view toRawValue(PythonPackageOperationPhase phase) {
    return pythonPackageOperationPhaseRawValues.toRaw(phase);
}
inline std::optional<PythonPackageOperationPhase>
fromRawValue(std::string_view raw, std::type_identity<PythonPackageOperationPhase>) {
    return pythonPackageOperationPhaseRawValues.fromRaw(raw);
}

// What a Python package row needs beyond the generic item fields to be checked, staged,
// installed, restored or shown. Built by the scanner, never edited in place.
struct PythonPackageRowState {
    // The environment in which the package is installed.
    PythonEnvironmentCandidate candidate;
    // The package's distribution name.
    std::string name;
    // The installed distribution's metadata directory inside site-packages.
    URL metadataDirectory;
    std::string pythonVersion;
    // The manager that owns the environment; absent when ownership is not verified.
    std::optional<PythonPackageManagerAdapter> owner;
    // The environment's fingerprint when the row was built.
    std::string environmentFingerprint;
    // The source of this environment's packages is authorised for updates.
    bool sourceAuthorized = false;
    // Fingerprint of the owning native manager's own state, when recorded.
    std::optional<std::string> nativeManagerFingerprint;
    // A staged update for this row that is not yet installed.
    std::optional<UUID> stagedReceiptID;
    // An operation on this environment that stopped unfinished and needs recovery, and the phase
    // its journal reached.
    std::optional<UUID> recoveryReceiptID;
    std::optional<PythonPackageOperationPhase> recoveryPhase;
    // The latest committed operation whose backup is still kept, and this package's version
    // before it.
    std::optional<UUID> backupReceiptID;
    std::optional<std::string> backupVersion;
    // Optional features on offer, keyed by package name.
    std::optional<std::map<std::string, std::vector<std::string>>> optionalFeatureOptions;
    // Optional-feature choices in force for the environment.
    std::optional<PythonOptionalFeatures> optionalFeatures;
    // What the uv workspace that owns the environment offers, and what was chosen.
    std::optional<PythonUVProjectOptions> uvProjectOptions;
    std::optional<PythonUVProjectSelection> uvProjectSelection;

    bool operator==(const PythonPackageRowState&) const = default;
};

// Stored under "pythonPackage" in the installed version metadata. Keys are the field names;
// `candidate`, `name`, `metadataDirectory`, `pythonVersion`, `environmentFingerprint` and
// `sourceAuthorized` are required, every other field is left out when absent and reads as absent
// when missing or null. An unknown phase or manager fails the whole record.
void encodeJSON(JSONWriter& writer, const PythonPackageRowState& state);
PythonPackageRowState decodeJSON(const JSONReader& reader,
                                 std::type_identity<PythonPackageRowState>);

} // namespace veltrane

template <>
struct std::hash<veltrane::PythonPackageRowState> {
    std::size_t operator()(const veltrane::PythonPackageRowState& state) const;
};
