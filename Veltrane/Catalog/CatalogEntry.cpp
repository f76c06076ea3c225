#include "Veltrane/Catalog/CatalogEntry.h"

#include <algorithm>
#include <utility>

#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Updates/ReviewedVersionEquivalences.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const CatalogVersionEquivalence& equivalence) {
    writer.field("installedValue", equivalence.installedValue);
    writer.field("catalogValue", equivalence.catalogValue);
}

CatalogVersionEquivalence decodeJSON(const JSONReader& reader,
                                     std::type_identity<CatalogVersionEquivalence>) {
    return {
        .installedValue = reader.field<std::string>("installedValue"),
        .catalogValue = reader.field<std::string>("catalogValue"),
    };
}

void encodeJSON(JSONWriter& writer, const CatalogItemSupport& support) {
    writer.field("kinds", support.kinds);
    writer.field("audioFormats", support.audioFormats);
    writer.field("payload", support.payload);
    writer.field("androidStudio", support.androidStudio);
}

CatalogItemSupport decodeJSON(const JSONReader& reader, std::type_identity<CatalogItemSupport>) {
    return {
        .kinds = reader.field<std::vector<std::string>>("kinds"),
        .audioFormats = reader.field<std::vector<std::string>>("audioFormats"),
        .payload = reader.optionalField<CatalogPackagePayload>("payload"),
        .androidStudio = reader.optionalField<AndroidStudioComponentSources>("androidStudio"),
    };
}

bool CatalogItemSupport::supportsComponent() const {
    constexpr std::string_view component = "component";
    const auto known = [&](const std::string& kind) {
        return kind == "application" || kind == "audio_plugin" || kind == component;
    };
    return std::find(kinds.begin(), kinds.end(), component) != kinds.end() &&
           std::all_of(kinds.begin(), kinds.end(), known);
}

CatalogEntry makeCatalogEntry(CatalogEntry fields) {
    fields.releaseNotesSummary = ReleaseNotesMarkdown::plainText(fields.releaseNotesSummary);
    fields.versionEquivalences = mergeReviewedVersionEquivalences(
        std::move(fields.versionEquivalences), fields.bundleIdentifier);
    return fields;
}

} // namespace veltrane
