#include "Veltrane/Model/CatalogNestedItemIdentity.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const CatalogNestedItemIdentity& identity) {
    writer.field("adapter", identity.adapter);
    writer.field("kind", identity.kind);
    writer.field("packageID", identity.packageID);
    writer.field("installedPath", identity.installedPath);
    writer.field("scopePath", identity.scopePath);
    writer.field("parentPath", identity.parentPath);
    writer.field("hostBundleIdentifier", identity.hostBundleIdentifier);
    writer.field("hostTeamIdentifier", identity.hostTeamIdentifier);
    writer.field("catalogRevision", identity.catalogRevision);
    writer.field("vscodeScope", identity.vscodeScope);
    writer.field("legacyApplicationIDs", identity.legacyApplicationIDs);
    writer.field("pluginInstallationSource", identity.pluginInstallationSource);
    writer.field("pluginUpdateRegistry", identity.pluginUpdateRegistry);
}

CatalogNestedItemIdentity decodeJSON(const JSONReader& reader,
                                     std::type_identity<CatalogNestedItemIdentity>) {
    return {
        .adapter = reader.field<CatalogInventoryAdapter>("adapter"),
        .kind = reader.field<std::string>("kind"),
        .packageID = reader.field<std::string>("packageID"),
        .installedPath = reader.field<std::string>("installedPath"),
        .scopePath = reader.field<std::string>("scopePath"),
        .parentPath = reader.optionalField<std::string>("parentPath"),
        .hostBundleIdentifier = reader.field<std::string>("hostBundleIdentifier"),
        .hostTeamIdentifier = reader.field<std::string>("hostTeamIdentifier"),
        .catalogRevision = reader.field<std::string>("catalogRevision"),
        .vscodeScope = reader.optionalField<VSCodeExtensionScope>("vscodeScope"),
        .legacyApplicationIDs =
            reader.optionalField<std::vector<std::string>>("legacyApplicationIDs"),
        .pluginInstallationSource =
            reader.optionalField<PluginRegistrySource>("pluginInstallationSource"),
        .pluginUpdateRegistry = reader.optionalField<PluginRegistrySource>("pluginUpdateRegistry"),
    };
}

} // namespace veltrane
