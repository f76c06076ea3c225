#include "Veltrane/Model/UpdateEvidence.h"

#include <array>
#include <utility>

#include "Veltrane/Model/InstalledApplicationIdentityRules.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::array appleSiliconArchitectureNames = {
    std::string_view("apple silicon"), std::string_view("arm64"), std::string_view("arm64e"),
    std::string_view("aarch64")};
constexpr std::array intelArchitectureNames = {
    std::string_view("intel"), std::string_view("intel 64-bit"), std::string_view("x86_64"),
    std::string_view("amd64"), std::string_view("x64"),          std::string_view("x86-64"),
    std::string_view("x86 64")};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (const auto candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

template <class Range>
std::set<std::string> normalizedArchitectures(const Range& names) {
    std::set<std::string> result;
    for (const auto& name : names) {
        auto normalized = normalizedArchitectureName(name);
        if (!normalized.empty()) {
            result.insert(std::move(normalized));
        }
    }
    return result;
}

template <class E, E Last>
std::optional<E> rankedCase(std::int64_t raw) {
    if (raw < 0 || raw > static_cast<std::int64_t>(Last)) {
        return std::nullopt;
    }
    return static_cast<E>(raw);
}

} // namespace

std::string normalizedArchitectureName(std::string_view name) {
    auto normalized = text::lowercased(text::trimmed(name));
    if (isOneOf(normalized, appleSiliconArchitectureNames)) {
        return "arm64";
    }
    if (isOneOf(normalized, intelArchitectureNames)) {
        return "x86_64";
    }
    return normalized;
}

InstalledArtifact InstalledArtifact::fromValues(std::string id, std::string path,
                                                InstalledApplicationIdentity applicationIdentity,
                                                const std::set<std::string>& architectures,
                                                std::string_view installedVersion,
                                                std::string_view installedBuild) {
    return {
        .id = std::move(id),
        .path = std::move(path),
        .applicationIdentity = std::move(applicationIdentity),
        .architectures = normalizedArchitectures(architectures),
        .installedVersion = text::trimmed(installedVersion),
        .installedBuild = text::trimmed(installedBuild),
    };
}

InstalledArtifact InstalledArtifact::fromValues(std::string id, std::string path,
                                                InstalledApplicationIdentity applicationIdentity,
                                                const std::vector<std::string>& architectures,
                                                std::string_view installedVersion,
                                                std::string_view installedBuild) {
    return {
        .id = std::move(id),
        .path = std::move(path),
        .applicationIdentity = std::move(applicationIdentity),
        .architectures = normalizedArchitectures(architectures),
        .installedVersion = text::trimmed(installedVersion),
        .installedBuild = text::trimmed(installedBuild),
    };
}

InstalledArtifact InstalledArtifact::fromItem(const AppInventoryItem& item,
                                              InstalledApplicationIdentity applicationIdentity) {
    return fromValues(item.id, item.path, std::move(applicationIdentity), item.architectures,
                      item.version, item.build);
}

InstalledArtifact InstalledArtifact::fromItem(const AppInventoryItem& item) {
    return fromItem(item, makeInstalledApplicationIdentity(item));
}

UpdateEvidence::Claim claimForUpdateStatus(AppInventoryItem::UpdateStatus status) {
    using Status = AppInventoryItem::UpdateStatus;
    switch (status) {
    case Status::current:
    case Status::installed:
    case Status::installerOpened:
        return UpdateEvidence::Claim::current;
    case Status::updateAvailable:
    case Status::downloaded:
    case Status::requiresAdministrator:
        return UpdateEvidence::Claim::updateAvailable;
    case Status::unknown:
    case Status::appStoreManaged:
    case Status::systemManaged:
    case Status::selfManaged:
    case Status::unsupported:
    case Status::discontinued:
    case Status::sourceConflict:
        return UpdateEvidence::Claim::unknown;
    }
    return UpdateEvidence::Claim::unknown;
}

std::optional<UpdateEvidence::Claim> fromRawValue(std::int64_t raw,
                                                  std::type_identity<UpdateEvidence::Claim>) {
    return rankedCase<UpdateEvidence::Claim, UpdateEvidence::Claim::updateAvailable>(raw);
}

std::optional<UpdateEvidence::Authority>
fromRawValue(std::int64_t raw, std::type_identity<UpdateEvidence::Authority>) {
    return rankedCase<UpdateEvidence::Authority, UpdateEvidence::Authority::localAuthority>(raw);
}

std::optional<UpdateEvidence::SourceOwnership>
fromRawValue(std::int64_t raw, std::type_identity<UpdateEvidence::SourceOwnership>) {
    return rankedCase<UpdateEvidence::SourceOwnership, UpdateEvidence::SourceOwnership::confirmed>(
        raw);
}

std::optional<UpdateEvidence::UpdateAuthority>
fromRawValue(std::int64_t raw, std::type_identity<UpdateEvidence::UpdateAuthority>) {
    return rankedCase<UpdateEvidence::UpdateAuthority, UpdateEvidence::UpdateAuthority::automatic>(
        raw);
}

std::string_view caseName(UpdateEvidence::Claim claim) {
    switch (claim) {
    case UpdateEvidence::Claim::unknown:
        return "unknown";
    case UpdateEvidence::Claim::current:
        return "current";
    case UpdateEvidence::Claim::updateAvailable:
        return "updateAvailable";
    }
    return "unknown";
}

std::string_view caseName(UpdateEvidence::Authority authority) {
    switch (authority) {
    case UpdateEvidence::Authority::discovery:
        return "discovery";
    case UpdateEvidence::Authority::reviewedSource:
        return "reviewedSource";
    case UpdateEvidence::Authority::ownedSource:
        return "ownedSource";
    case UpdateEvidence::Authority::localAuthority:
        return "localAuthority";
    }
    return "discovery";
}

} // namespace veltrane
