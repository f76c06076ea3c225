#include "Veltrane/Model/PythonOptionalFeatures.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

using FeatureMap = std::map<std::string, std::vector<std::string>>;

void encodeJSON(JSONWriter& writer, const PythonOptionalFeatures& features) {
    writer.field("options", features.options);
    writer.field("selected", features.selected);
}

PythonOptionalFeatures decodeJSON(const JSONReader& reader,
                                  std::type_identity<PythonOptionalFeatures>) {
    return {
        .options = reader.field<FeatureMap>("options"),
        .selected = reader.field<FeatureMap>("selected"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::PythonOptionalFeatures>::operator()(
    const veltrane::PythonOptionalFeatures& features) const {
    return veltrane::hashFields(features.options, features.selected);
}
