#include "Veltrane/Model/PythonPackageRowState.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const PythonPackageRowState& state) {
    writer.field("candidate", state.candidate);
    writer.field("name", state.name);
    writer.field("metadataDirectory", state.metadataDirectory);
    writer.field("pythonVersion", state.pythonVersion);
    writer.field("owner", state.owner);
    writer.field("environmentFingerprint", state.environmentFingerprint);
    writer.field("sourceAuthorized", state.sourceAuthorized);
    writer.field("nativeManagerFingerprint", state.nativeManagerFingerprint);
    writer.field("stagedReceiptID", state.stagedReceiptID);
    writer.field("recoveryReceiptID", state.recoveryReceiptID);
    writer.field("recoveryPhase", state.recoveryPhase);
    writer.field("backupReceiptID", state.backupReceiptID);
    writer.field("backupVersion", state.backupVersion);
    writer.field("optionalFeatureOptions", state.optionalFeatureOptions);
    writer.field("optionalFeatures", state.optionalFeatures);
    writer.field("uvProjectOptions", state.uvProjectOptions);
    writer.field("uvProjectSelection", state.uvProjectSelection);
}

PythonPackageRowState decodeJSON(const JSONReader& reader,
                                 std::type_identity<PythonPackageRowState>) {
    using FeatureMap = std::map<std::string, std::vector<std::string>>;
    return {
        .candidate = reader.field<PythonEnvironmentCandidate>("candidate"),
        .name = reader.field<std::string>("name"),
        .metadataDirectory = reader.field<URL>("metadataDirectory"),
        .pythonVersion = reader.field<std::string>("pythonVersion"),
        .owner = reader.optionalField<PythonPackageManagerAdapter>("owner"),
        .environmentFingerprint = reader.field<std::string>("environmentFingerprint"),
        .sourceAuthorized = reader.field<bool>("sourceAuthorized"),
        .nativeManagerFingerprint = reader.optionalField<std::string>("nativeManagerFingerprint"),
        .stagedReceiptID = reader.optionalField<UUID>("stagedReceiptID"),
        .recoveryReceiptID = reader.optionalField<UUID>("recoveryReceiptID"),
        .recoveryPhase = reader.optionalField<PythonPackageOperationPhase>("recoveryPhase"),
        .backupReceiptID = reader.optionalField<UUID>("backupReceiptID"),
        .backupVersion = reader.optionalField<std::string>("backupVersion"),
        .optionalFeatureOptions = reader.optionalField<FeatureMap>("optionalFeatureOptions"),
        .optionalFeatures = reader.optionalField<PythonOptionalFeatures>("optionalFeatures"),
        .uvProjectOptions = reader.optionalField<PythonUVProjectOptions>("uvProjectOptions"),
        .uvProjectSelection = reader.optionalField<PythonUVProjectSelection>("uvProjectSelection"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::PythonPackageRowState>::operator()(
    const veltrane::PythonPackageRowState& state) const {
    return veltrane::hashFields(
        state.candidate, state.name, state.metadataDirectory, state.pythonVersion, state.owner,
        state.environmentFingerprint, state.sourceAuthorized, state.nativeManagerFingerprint,
        state.stagedReceiptID, state.recoveryReceiptID, state.recoveryPhase, state.backupReceiptID,
        state.backupVersion, state.optionalFeatureOptions, state.optionalFeatures,
        state.uvProjectOptions, state.uvProjectSelection);
}
