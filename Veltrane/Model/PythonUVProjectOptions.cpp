#include "Veltrane/Model/PythonUVProjectOptions.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

using Names = std::vector<std::string>;

void encodeJSON(JSONWriter& writer, const PythonUVProjectSelection& selection) {
    writer.field("packages", selection.packages);
    writer.field("groups", selection.groups);
    writer.field("extras", selection.extras);
}

PythonUVProjectSelection decodeJSON(const JSONReader& reader,
                                    std::type_identity<PythonUVProjectSelection>) {
    return {
        .packages = reader.field<Names>("packages"),
        .groups = reader.field<Names>("groups"),
        .extras = reader.field<Names>("extras"),
    };
}

void encodeJSON(JSONWriter& writer, const PythonUVProjectOptions::Member& member) {
    writer.field("name", member.name);
    writer.field("path", member.path);
    writer.field("manifest", member.manifest);
    writer.field("packaged", member.packaged);
}

PythonUVProjectOptions::Member decodeJSON(const JSONReader& reader,
                                          std::type_identity<PythonUVProjectOptions::Member>) {
    return {
        .name = reader.field<std::string>("name"),
        .path = reader.field<std::string>("path"),
        .manifest = reader.field<std::string>("manifest"),
        .packaged = reader.optionalField<bool>("packaged"),
    };
}

void encodeJSON(JSONWriter& writer, const PythonUVProjectOptions& options) {
    writer.field("root", options.root);
    writer.field("members", options.members);
    writer.field("patterns", options.patterns);
    writer.field("exclusions", options.exclusions);
    writer.field("groups", options.groups);
    writer.field("extras", options.extras);
    writer.field("defaults", options.defaults);
}

PythonUVProjectOptions decodeJSON(const JSONReader& reader,
                                  std::type_identity<PythonUVProjectOptions>) {
    return {
        .root = reader.field<URL>("root"),
        .members = reader.field<std::vector<PythonUVProjectOptions::Member>>("members"),
        .patterns = reader.field<Names>("patterns"),
        .exclusions = reader.field<Names>("exclusions"),
        .groups = reader.field<Names>("groups"),
        .extras = reader.field<Names>("extras"),
        .defaults = reader.field<PythonUVProjectSelection>("defaults"),
    };
}

} // namespace veltrane

using veltrane::hashFields;

std::size_t std::hash<veltrane::PythonUVProjectSelection>::operator()(
    const veltrane::PythonUVProjectSelection& selection) const {
    return hashFields(selection.packages, selection.groups, selection.extras);
}

std::size_t std::hash<veltrane::PythonUVProjectOptions::Member>::operator()(
    const veltrane::PythonUVProjectOptions::Member& member) const {
    return hashFields(member.name, member.path, member.manifest, member.packaged);
}

std::size_t std::hash<veltrane::PythonUVProjectOptions>::operator()(
    const veltrane::PythonUVProjectOptions& options) const {
    return hashFields(options.root, options.members, options.patterns, options.exclusions,
                      options.groups, options.extras, options.defaults);
}
