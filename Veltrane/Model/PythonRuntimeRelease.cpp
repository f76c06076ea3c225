#include "Veltrane/Model/PythonRuntimeRelease.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const PythonRuntimeRelease& release) {
    writer.field("version", release.version);
    writer.field("installedPath", release.installedPath);
    writer.field("availability", release.availability);
    writer.field("installerURL", release.installerURL);
    writer.field("sha256", release.sha256);
    writer.field("publisherTeamIdentifier", release.publisherTeamIdentifier);
}

PythonRuntimeRelease decodeJSON(const JSONReader& reader,
                                std::type_identity<PythonRuntimeRelease>) {
    return {
        .version = reader.field<std::string>("version"),
        .installedPath = reader.field<std::string>("installedPath"),
        .availability = reader.field<PythonRuntimeRelease::Availability>("availability"),
        .installerURL = reader.optionalField<URL>("installerURL"),
        .sha256 = reader.optionalField<std::string>("sha256"),
        .publisherTeamIdentifier = reader.optionalField<std::string>("publisherTeamIdentifier"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::PythonRuntimeRelease>::operator()(
    const veltrane::PythonRuntimeRelease& release) const {
    return veltrane::hashFields(release.version, release.installedPath, release.availability,
                                release.installerURL, release.sha256,
                                release.publisherTeamIdentifier);
}
