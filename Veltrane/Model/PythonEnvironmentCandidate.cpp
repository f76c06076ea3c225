#include "Veltrane/Model/PythonEnvironmentCandidate.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const PythonEnvironmentCandidate& candidate) {
    writer.field("root", candidate.root);
    writer.field("interpreter", candidate.interpreter);
    writer.field("ownerHint", candidate.ownerHint);
}

PythonEnvironmentCandidate decodeJSON(const JSONReader& reader,
                                      std::type_identity<PythonEnvironmentCandidate>) {
    return {
        .root = reader.field<URL>("root"),
        .interpreter = reader.field<URL>("interpreter"),
        .ownerHint = reader.optionalField<PythonPackageManagerAdapter>("ownerHint"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::PythonEnvironmentCandidate>::operator()(
    const veltrane::PythonEnvironmentCandidate& candidate) const {
    return veltrane::hashFields(candidate.root, candidate.interpreter, candidate.ownerHint);
}
