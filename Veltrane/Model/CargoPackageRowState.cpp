#include "Veltrane/Model/CargoPackageRowState.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const CargoInstallInfo& info) {
    writer.field("version_req", info.version_req);
    writer.field("bins", info.bins);
    writer.field("features", info.features);
    writer.field("all_features", info.all_features);
    writer.field("no_default_features", info.no_default_features);
    writer.field("profile", info.profile);
    writer.field("target", info.target);
    writer.field("rustc", info.rustc);
}

CargoInstallInfo decodeJSON(const JSONReader& reader, std::type_identity<CargoInstallInfo>) {
    return {
        .version_req = reader.optionalField<std::string>("version_req"),
        .bins = reader.field<std::vector<std::string>>("bins"),
        .features = reader.field<std::vector<std::string>>("features"),
        .all_features = reader.field<bool>("all_features"),
        .no_default_features = reader.field<bool>("no_default_features"),
        .profile = reader.field<std::string>("profile"),
        .target = reader.optionalField<std::string>("target"),
        .rustc = reader.optionalField<std::string>("rustc"),
    };
}

void encodeJSON(JSONWriter& writer, const CargoInstalledPackage& package) {
    writer.field("root", package.root);
    writer.field("key", package.key);
    writer.field("name", package.name);
    writer.field("version", package.version);
    writer.field("source", package.source);
    writer.field("info", package.info);
    writer.field("fingerprint", package.fingerprint);
}

CargoInstalledPackage decodeJSON(const JSONReader& reader,
                                 std::type_identity<CargoInstalledPackage>) {
    return {
        .root = reader.field<URL>("root"),
        .key = reader.field<std::string>("key"),
        .name = reader.field<std::string>("name"),
        .version = reader.field<std::string>("version"),
        .source = reader.field<std::string>("source"),
        .info = reader.field<CargoInstallInfo>("info"),
        .fingerprint = reader.field<std::string>("fingerprint"),
    };
}

void encodeJSON(JSONWriter& writer, const CargoPackageRowState& state) {
    writer.field("installed", state.installed);
    writer.field("candidateChecksum", state.candidateChecksum);
    writer.field("minimumRust", state.minimumRust);
    writer.field("recoveryID", state.recoveryID);
}

CargoPackageRowState decodeJSON(const JSONReader& reader,
                                std::type_identity<CargoPackageRowState>) {
    return {
        .installed = reader.field<CargoInstalledPackage>("installed"),
        .candidateChecksum = reader.optionalField<std::string>("candidateChecksum"),
        .minimumRust = reader.optionalField<std::string>("minimumRust"),
        .recoveryID = reader.optionalField<UUID>("recoveryID"),
    };
}

} // namespace veltrane

std::size_t
std::hash<veltrane::CargoInstallInfo>::operator()(const veltrane::CargoInstallInfo& info) const {
    return veltrane::hashFields(info.version_req, info.bins, info.features, info.all_features,
                                info.no_default_features, info.profile, info.target, info.rustc);
}

std::size_t std::hash<veltrane::CargoInstalledPackage>::operator()(
    const veltrane::CargoInstalledPackage& package) const {
    return veltrane::hashFields(package.root, package.key, package.name, package.version,
                                package.source, package.info, package.fingerprint);
}

std::size_t std::hash<veltrane::CargoPackageRowState>::operator()(
    const veltrane::CargoPackageRowState& state) const {
    return veltrane::hashFields(state.installed, state.candidateChecksum, state.minimumRust,
                                state.recoveryID);
}
