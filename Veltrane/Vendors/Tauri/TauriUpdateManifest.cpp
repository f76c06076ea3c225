#include "Veltrane/Vendors/Tauri/TauriUpdateManifest.h"

#include <utility>

#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Vendors/Tauri/TauriUpdateProvider.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// The member as trimmed text; none when it is missing, not a string or blank.
std::optional<std::string> trimmedString(const JSON& object, std::string_view key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) {
        return std::nullopt;
    }
    std::string value = text::trimmed(member->get_ref<const std::string&>());
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<URL> releaseURL(const JSON& entry) {
    const auto location = trimmedString(entry, "url");
    return location ? resolveHTTPSLinkURL(*location, std::nullopt) : std::nullopt;
}

bool isMacOSKey(std::string_view lowercasedKey) {
    return lowercasedKey.find("darwin") != std::string_view::npos ||
           lowercasedKey.find("macos") != std::string_view::npos;
}

std::optional<JSON> parseObject(std::span<const std::uint8_t> data) {
    try {
        JSON document = parseJSON(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (document.is_object()) {
            return document;
        }
    } catch (const JSONDecodingError&) {
        // Not JSON: no manifest.
    }
    return std::nullopt;
}

std::optional<TauriUpdateManifest> manifestFromObject(const JSON& document,
                                                      std::string_view architecture) {
    auto version = trimmedString(document, "version");
    if (!version) {
        return std::nullopt;
    }
    TauriUpdateManifest manifest{.version = std::move(*version),
                                 .notes = trimmedString(document, "notes"),
                                 .artifacts = {}};
    const auto platforms = document.find("platforms");
    if (platforms == document.end() || !platforms->is_object()) {
        if (!isCompleteTauriRelease(document)) {
            return std::nullopt;
        }
        if (auto artifact = makeTauriUpdateArtifact(
                document, tauriPlatformArchitecture(architecture), manifest.version)) {
            manifest.artifacts.push_back(std::move(*artifact));
        }
        return manifest;
    }

    const JSON* chosen = selectTauriPlatformEntry(*platforms, architecture);
    if (chosen == nullptr || !isCompleteTauriRelease(*chosen)) {
        return std::nullopt;
    }
    for (const auto& [key, entry] : platforms->items()) {
        if (!entry.is_object() || !isMacOSKey(text::lowercased(key))) {
            continue;
        }
        if (auto artifact =
                makeTauriUpdateArtifact(entry, tauriPlatformArchitecture(key), manifest.version)) {
            manifest.artifacts.push_back(std::move(*artifact));
        }
    }
    return manifest;
}

} // namespace

std::optional<TauriUpdateManifest> parseTauriUpdateManifest(std::span<const std::uint8_t> data,
                                                            std::string_view architecture) {
    const auto document = parseObject(data);
    return document ? manifestFromObject(*document, architecture) : std::nullopt;
}

TauriUpdateProvider::ManifestRelease
TauriUpdateProvider::manifestRelease(std::span<const std::uint8_t> data, std::string_view target) {
    const auto document = parseObject(data);
    if (!document) {
        return {};
    }
    ManifestRelease release{.version = trimmedString(*document, "version"),
                            .notes = trimmedString(*document, "notes"),
                            .artifacts = {}};
    if (auto manifest = manifestFromObject(*document, target)) {
        release.artifacts = std::move(manifest->artifacts);
    }
    return release;
}

const JSON* selectTauriPlatformEntry(const JSON& platforms, std::string_view architecture) {
    if (!platforms.is_object()) {
        return nullptr;
    }
    for (const std::string_view prefix : {"darwin-", "macos-"}) {
        const std::string candidate = std::string(prefix) + std::string(architecture);
        for (const auto& [key, entry] : platforms.items()) {
            if (text::equalsIgnoringCase(key, candidate)) {
                if (entry.is_object()) {
                    return &entry;
                }
                break; // this candidate is given up; the next one is tried
            }
        }
    }
    for (const auto& [key, entry] : platforms.items()) {
        const std::string lowercasedKey = text::lowercased(key);
        if (isMacOSKey(lowercasedKey) &&
            lowercasedKey.find("universal") != std::string::npos) {
            return entry.is_object() ? &entry : nullptr;
        }
    }
    return nullptr;
}

bool isCompleteTauriRelease(const JSON& entry) {
    return entry.is_object() && trimmedString(entry, "signature").has_value() &&
           releaseURL(entry).has_value();
}

std::optional<UpdateArtifact> makeTauriUpdateArtifact(const JSON& entry,
                                                      UpdateArtifactArchitecture architecture,
                                                      std::string_view version) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    auto signature = trimmedString(entry, "signature");
    auto downloadURL = releaseURL(entry);
    if (!signature || !downloadURL) {
        return std::nullopt;
    }
    UpdateArtifact artifact;
    artifact.architecture = architecture;
    artifact.downloadURL = std::move(downloadURL);
    artifact.vendorArchiveSignature = std::move(signature);
    if (std::string trimmedVersion = text::trimmed(version); !trimmedVersion.empty()) {
        artifact.version = std::move(trimmedVersion);
    }
    artifact.disposition = UpdateArtifactDisposition::vendorManaged;
    artifact.evidence = {UpdateArtifactEvidence::vendorArchiveSignature,
                         UpdateArtifactEvidence::embeddedPublisherMetadata};
    return artifact;
}

UpdateArtifactArchitecture tauriPlatformArchitecture(std::string_view platformKey) {
    // Platform keys name architectures with the same words as download file names.
    return UpdateArtifact::inferArchitecture(platformKey);
}

} // namespace veltrane
