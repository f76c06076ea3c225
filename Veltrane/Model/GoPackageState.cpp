#include "Veltrane/Model/GoPackageState.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const GoToolInstallation::Module& module) {
    writer.field("path", module.path);
    writer.field("version", module.version);
    writer.field("sum", module.sum);
}

GoToolInstallation::Module decodeJSON(const JSONReader& reader,
                                      std::type_identity<GoToolInstallation::Module>) {
    return {
        .path = reader.field<std::string>("path"),
        .version = reader.field<std::string>("version"),
        .sum = reader.optionalField<std::string>("sum"),
    };
}

void encodeJSON(JSONWriter& writer, const GoToolInstallation::Build& build) {
    writer.field("goVersion", build.goVersion);
    writer.field("command", build.command);
    writer.field("module", build.module);
    writer.field("settings", build.settings);
    writer.field("dependencyCount", build.dependencyCount);
    writer.field("hasReplacement", build.hasReplacement);
    writer.field("customBuild", build.customBuild);
    writer.field("fingerprint", build.fingerprint);
}

GoToolInstallation::Build decodeJSON(const JSONReader& reader,
                                     std::type_identity<GoToolInstallation::Build>) {
    return {
        .goVersion = reader.field<std::string>("goVersion"),
        .command = reader.field<std::string>("command"),
        .module = reader.field<GoToolInstallation::Module>("module"),
        .settings = reader.field<std::map<std::string, std::string>>("settings"),
        .dependencyCount = reader.field<std::int64_t>("dependencyCount"),
        .hasReplacement = reader.field<bool>("hasReplacement"),
        .customBuild = reader.field<bool>("customBuild"),
        .fingerprint = reader.field<std::string>("fingerprint"),
    };
}

void encodeJSON(JSONWriter& writer, const GoToolInstallation::Slice& slice) {
    writer.field("architecture", slice.architecture);
    writer.field("build", slice.build);
}

GoToolInstallation::Slice decodeJSON(const JSONReader& reader,
                                     std::type_identity<GoToolInstallation::Slice>) {
    return {
        .architecture = reader.field<std::string>("architecture"),
        .build = reader.field<GoToolInstallation::Build>("build"),
    };
}

void encodeJSON(JSONWriter& writer, const GoToolInstallation::Evidence& evidence) {
    writer.field("sha256", evidence.sha256);
    writer.field("size", evidence.size);
    writer.field("slices", evidence.slices);
}

GoToolInstallation::Evidence decodeJSON(const JSONReader& reader,
                                        std::type_identity<GoToolInstallation::Evidence>) {
    return {
        .sha256 = reader.field<std::string>("sha256"),
        .size = reader.field<std::int64_t>("size"),
        .slices = reader.field<std::vector<GoToolInstallation::Slice>>("slices"),
    };
}

void encodeJSON(JSONWriter& writer, const GoToolInstallation& installation) {
    writer.field("id", installation.id);
    writer.field("root", installation.root);
    writer.field("executable", installation.executable);
    writer.field("classification", installation.classification);
    writer.field("canUpdate", installation.canUpdate);
    writer.field("evidence", installation.evidence);
}

GoToolInstallation decodeJSON(const JSONReader& reader, std::type_identity<GoToolInstallation>) {
    return {
        .id = reader.field<std::string>("id"),
        .root = reader.field<std::string>("root"),
        .executable = reader.field<std::string>("executable"),
        .classification = reader.field<std::string>("classification"),
        .canUpdate = reader.field<bool>("canUpdate"),
        .evidence = reader.field<GoToolInstallation::Evidence>("evidence"),
    };
}

void encodeJSON(JSONWriter& writer, const GoPackageState& state) {
    writer.field("installed", state.installed);
    writer.field("minimumGo", state.minimumGo);
    writer.field("sourceQualified", state.sourceQualified);
    writer.field("backupID", state.backupID);
    writer.field("recoveryID", state.recoveryID);
}

GoPackageState decodeJSON(const JSONReader& reader, std::type_identity<GoPackageState>) {
    return {
        .installed = reader.field<GoToolInstallation>("installed"),
        .minimumGo = reader.optionalField<std::string>("minimumGo"),
        .sourceQualified = reader.field<bool>("sourceQualified"),
        .backupID = reader.optionalField<UUID>("backupID"),
        .recoveryID = reader.optionalField<UUID>("recoveryID"),
    };
}

} // namespace veltrane

using veltrane::hashFields;

std::size_t std::hash<veltrane::GoToolInstallation::Module>::operator()(
    const veltrane::GoToolInstallation::Module& module) const {
    return hashFields(module.path, module.version, module.sum);
}

std::size_t std::hash<veltrane::GoToolInstallation::Build>::operator()(
    const veltrane::GoToolInstallation::Build& build) const {
    return hashFields(build.goVersion, build.command, build.module, build.settings,
                      build.dependencyCount, build.hasReplacement, build.customBuild,
                      build.fingerprint);
}

std::size_t std::hash<veltrane::GoToolInstallation::Slice>::operator()(
    const veltrane::GoToolInstallation::Slice& slice) const {
    return hashFields(slice.architecture, slice.build);
}

std::size_t std::hash<veltrane::GoToolInstallation::Evidence>::operator()(
    const veltrane::GoToolInstallation::Evidence& evidence) const {
    return hashFields(evidence.sha256, evidence.size, evidence.slices);
}

std::size_t std::hash<veltrane::GoToolInstallation>::operator()(
    const veltrane::GoToolInstallation& installation) const {
    return hashFields(installation.id, installation.root, installation.executable,
                      installation.classification, installation.canUpdate, installation.evidence);
}

std::size_t
std::hash<veltrane::GoPackageState>::operator()(const veltrane::GoPackageState& state) const {
    return hashFields(state.installed, state.minimumGo, state.sourceQualified, state.backupID,
                      state.recoveryID);
}
