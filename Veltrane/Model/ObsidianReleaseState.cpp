#include "Veltrane/Model/ObsidianReleaseState.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const ObsidianReleaseState& state) {
    writer.field("localAppVersion", state.localAppVersion);
    writer.field("installerVersion", state.installerVersion);
    writer.field("stableVersion", state.stableVersion);
    writer.field("betaVersion", state.betaVersion);
}

ObsidianReleaseState decodeJSON(const JSONReader& reader,
                                std::type_identity<ObsidianReleaseState>) {
    return {
        .localAppVersion = reader.optionalField<std::string>("localAppVersion"),
        .installerVersion = reader.field<std::string>("installerVersion"),
        .stableVersion = reader.field<std::string>("stableVersion"),
        .betaVersion = reader.optionalField<std::string>("betaVersion"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::ObsidianReleaseState>::operator()(
    const veltrane::ObsidianReleaseState& state) const {
    return veltrane::hashFields(state.localAppVersion, state.installerVersion, state.stableVersion,
                                state.betaVersion);
}
