#include "Veltrane/Model/AppVersionMetadata.h"

#include <utility>

#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

namespace {

void normalize(std::optional<std::string>& text) {
    if (text) {
        text = trimmedNonBlank(std::string_view(*text));
    }
}

// An out-of-line group is written like an optional: only when set, without copying it.
template <class T>
void writeGroup(JSONWriter& writer, std::string_view key, const HeapOptional<T>& group) {
    if (group) {
        writer.field(key, *group);
    }
}

} // namespace

void encodeJSON(JSONWriter& writer, const AppVersionDisplayPolicy& policy) {
    writer.field("installedVersionSource", policy.installedVersionSource);
    writer.field("latestVersionSource", policy.latestVersionSource);
    writer.field("buildVersionRole", policy.buildVersionRole);
    writer.field("suppressOlderSameFamilyLatest", policy.suppressOlderSameFamilyLatest);
    writer.field("latestVersionUsesIndependentProductAxis",
                 policy.latestVersionUsesIndependentProductAxis);
}

AppVersionDisplayPolicy decodeJSON(const JSONReader& reader,
                                   std::type_identity<AppVersionDisplayPolicy>) {
    using Policy = AppVersionDisplayPolicy;
    // Each key is read leniently, every one on its own; but a value that is no object at all is
    // no policy, and the strict read below reports it as the usual type mismatch.
    if (!reader.json().is_object()) {
        (void)reader.optionalField<bool>("suppressOlderSameFamilyLatest");
    }
    return Policy{
        .installedVersionSource =
            reader.lenientField<Policy::VersionSource>("installedVersionSource"),
        .latestVersionSource = reader.lenientField<Policy::VersionSource>("latestVersionSource"),
        .buildVersionRole = reader.lenientField<Policy::BuildVersionRole>("buildVersionRole"),
        .suppressOlderSameFamilyLatest =
            reader.lenientField<bool>("suppressOlderSameFamilyLatest").value_or(false),
        .latestVersionUsesIndependentProductAxis =
            reader.lenientField<bool>("latestVersionUsesIndependentProductAxis").value_or(false),
    };
}

AppVersionMetadata AppVersionMetadata::make(AppVersionMetadata fields) {
    normalize(fields.marketingVersion);
    normalize(fields.build);
    normalize(fields.packageRevision);
    normalize(fields.componentVersion);
    normalize(fields.rawSourceValue);
    return fields;
}

AppVersionMetadata AppVersionMetadata::replacingReleaseChannel(AppReleaseChannel channel) const {
    AppVersionMetadata copy = *this;
    copy.releaseChannel = channel;
    return make(std::move(copy));
}

void encodeJSON(JSONWriter& writer, const AppVersionMetadata& metadata) {
    writer.field("marketingVersion", metadata.marketingVersion);
    writer.field("build", metadata.build);
    writer.field("packageRevision", metadata.packageRevision);
    writer.field("releaseChannel", metadata.releaseChannel);
    writer.field("componentVersion", metadata.componentVersion);
    writer.field("rawSourceValue", metadata.rawSourceValue);
    writer.field("isActionable", metadata.isActionable);
    writeGroup(writer, "reviewedReleaseIdentity", metadata.reviewedReleaseIdentity);
    writeGroup(writer, "compatibilityEvidence", metadata.compatibilityEvidence);
    writeGroup(writer, "sparkleReleaseTracks", metadata.sparkleReleaseTracks);
    writer.field("catalogSourceCheckedAt", metadata.catalogSourceCheckedAt);
    writeGroup(writer, "catalogEvidenceOrigin", metadata.catalogEvidenceOrigin);
    writeGroup(writer, "coverageUnavailableContext", metadata.coverageUnavailableContext);
    writeGroup(writer, "pythonPackage", metadata.pythonPackage);
    writeGroup(writer, "cargoPackage", metadata.cargoPackage);
    writeGroup(writer, "goPackage", metadata.goPackage);
    writeGroup(writer, "obsidianReleaseState", metadata.obsidianReleaseState);
    writer.field("obsidianNativeUpdatePending", metadata.obsidianNativeUpdatePending);
    writeGroup(writer, "runtimeOwnerQualification", metadata.runtimeOwnerQualification);
    writeGroup(writer, "unsignedVendorQualification", metadata.unsignedVendorQualification);
    writer.field("componentVersionSource", metadata.componentVersionSource);
}

AppVersionMetadata decodeJSON(const JSONReader& reader, std::type_identity<AppVersionMetadata>) {
    return AppVersionMetadata{
        .marketingVersion = reader.optionalField<std::string>("marketingVersion"),
        .build = reader.optionalField<std::string>("build"),
        .packageRevision = reader.optionalField<std::string>("packageRevision"),
        .releaseChannel = reader.field<AppReleaseChannel>("releaseChannel"),
        .componentVersion = reader.optionalField<std::string>("componentVersion"),
        .rawSourceValue = reader.optionalField<std::string>("rawSourceValue"),
        .isActionable = reader.field<bool>("isActionable"),
        .reviewedReleaseIdentity =
            reader.optionalField<ReviewedReleaseIdentity>("reviewedReleaseIdentity"),
        .compatibilityEvidence =
            reader.optionalField<UpdateCompatibilityEvidence>("compatibilityEvidence"),
        .sparkleReleaseTracks = reader.optionalField<SparkleReleaseTracks>("sparkleReleaseTracks"),
        .catalogSourceCheckedAt = reader.optionalField<Date>("catalogSourceCheckedAt"),
        .catalogEvidenceOrigin =
            reader.optionalField<CatalogEvidenceOrigin>("catalogEvidenceOrigin"),
        .coverageUnavailableContext =
            reader.optionalField<CoverageUnavailableContext>("coverageUnavailableContext"),
        .pythonPackage = reader.optionalField<PythonPackageRowState>("pythonPackage"),
        .cargoPackage = reader.optionalField<CargoPackageRowState>("cargoPackage"),
        .goPackage = reader.optionalField<GoPackageState>("goPackage"),
        .obsidianReleaseState = reader.optionalField<ObsidianReleaseState>("obsidianReleaseState"),
        .obsidianNativeUpdatePending = reader.optionalField<bool>("obsidianNativeUpdatePending"),
        .runtimeOwnerQualification =
            reader.optionalField<RuntimeOwnerUpdateQualification>("runtimeOwnerQualification"),
        .unsignedVendorQualification =
            reader.optionalField<UnsignedVendorQualification>("unsignedVendorQualification"),
        .componentVersionSource =
            reader.optionalField<AppVersionDisplayPolicy::VersionSource>("componentVersionSource"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::AppVersionDisplayPolicy>::operator()(
    const veltrane::AppVersionDisplayPolicy& policy) const {
    return veltrane::hashFields(policy.installedVersionSource, policy.latestVersionSource,
                                policy.buildVersionRole, policy.suppressOlderSameFamilyLatest,
                                policy.latestVersionUsesIndependentProductAxis);
}

std::size_t
std::hash<veltrane::AppVersionMetadata>::operator()(const veltrane::AppVersionMetadata& m) const {
    return veltrane::hashFields(
        m.marketingVersion, m.build, m.packageRevision, m.releaseChannel, m.componentVersion,
        m.rawSourceValue, m.isActionable, m.reviewedReleaseIdentity, m.compatibilityEvidence,
        m.sparkleReleaseTracks, m.catalogSourceCheckedAt, m.catalogEvidenceOrigin,
        m.coverageUnavailableContext, m.pythonPackage, m.cargoPackage, m.goPackage,
        m.obsidianReleaseState, m.obsidianNativeUpdatePending, m.runtimeOwnerQualification,
        m.unsignedVendorQualification, m.componentVersionSource);
}

std::size_t std::hash<veltrane::InstalledApplicationIdentity>::operator()(
    const veltrane::InstalledApplicationIdentity& identity) const {
    return veltrane::hashFields(identity.bundleIdentifier, identity.source, identity.teamIdentifier,
                                identity.appcastURL);
}
