#include "Veltrane/Model/BlackmagicInstallerOwnership.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const BlackmagicInstallerOwnership& ownership) {
    writer.field("product", ownership.product);
    writer.field("bundleIdentifier", ownership.bundleIdentifier);
    writer.field("installedPath", ownership.installedPath);
    writer.field("installedVersion", ownership.installedVersion);
    writer.field("installedBuild", ownership.installedBuild);
    writer.field("receiptIdentifiers", ownership.receiptIdentifiers);
    writer.field("isComponent", ownership.isComponent);
    writer.field("checkedAt", ownership.checkedAt);
    writer.field("checkError", ownership.checkError);
    writer.field("receiptInspectionFailed", ownership.receiptInspectionFailed);
    writer.field("resolveOffer", ownership.resolveOffer);
}

BlackmagicInstallerOwnership decodeJSON(const JSONReader& reader,
                                        std::type_identity<BlackmagicInstallerOwnership>) {
    return {
        .product = reader.field<BlackmagicInstallerOwnership::Product>("product"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .installedPath = reader.field<std::string>("installedPath"),
        .installedVersion = reader.field<std::string>("installedVersion"),
        .installedBuild = reader.field<std::string>("installedBuild"),
        .receiptIdentifiers = reader.field<std::vector<std::string>>("receiptIdentifiers"),
        .isComponent = reader.field<bool>("isComponent"),
        .checkedAt = reader.field<Date>("checkedAt"),
        .checkError = reader.optionalField<std::string>("checkError"),
        .receiptInspectionFailed = reader.optionalField<bool>("receiptInspectionFailed"),
        .resolveOffer = reader.optionalField<BlackmagicResolveOffer>("resolveOffer"),
    };
}

} // namespace veltrane
