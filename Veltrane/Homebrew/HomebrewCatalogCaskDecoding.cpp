// Decoding of Homebrew's cask documents: tolerant field by field, strict only in the dependency
// declarations, which decide whether a cask may be offered on this Mac at all.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "Veltrane/Homebrew/HomebrewCatalogCask.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Path = JSONCodingPath;
using Kind = JSONDecodingError::Kind;

constexpr std::string_view emptyMacOSConstraintMessage =
    "Homebrew macOS constraints must declare at least one version.";

// The keys a variation block can override, in the order of the cask's keys.
constexpr std::array<std::string_view, 15> variationKeys = {
    "token",     "name",           "homepage",
    "url",       "sha256",         "version",
    "installed", "bundle_version", "bundle_short_version",
    "outdated",  "auto_updates",   "deprecated",
    "disabled",  "artifacts",      "depends_on"};

const JSON* member(const JSON& object, std::string_view key) {
    return json_detail::findMember(object, key);
}

bool isAbsent(const JSON* value) {
    return value == nullptr || value->is_null();
}

std::optional<std::string> optionalString(const JSON& object, std::string_view key) {
    const JSON* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get_ref<const std::string&>();
}

std::optional<bool> optionalBool(const JSON& object, std::string_view key) {
    const JSON* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

// An array whose every element is a string; any other value, or one element of another type,
// makes the whole field absent.
std::optional<std::vector<std::string>> optionalStringArray(const JSON& object,
                                                            std::string_view key) {
    const JSON* value = member(object, key);
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> strings;
    strings.reserve(value->size());
    for (const JSON& element : *value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        strings.push_back(element.get_ref<const std::string&>());
    }
    return strings;
}

// One string or an array of them; array elements of other types are skipped, and any other value
// gives an empty list. Never fails.
std::vector<std::string> stringList(const JSON* value) {
    if (value == nullptr) {
        return {};
    }
    if (value->is_string()) {
        return {value->get_ref<const std::string&>()};
    }
    std::vector<std::string> strings;
    if (value->is_array()) {
        for (const JSON& element : *value) {
            if (element.is_string()) {
                strings.push_back(element.get_ref<const std::string&>());
            }
        }
    }
    return strings;
}

bool isIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Reverse-DNS application identifiers only: not Apple's own, at least two non-empty pieces, and
// nothing but ASCII letters, digits, ".", "-" and "_".
bool isAcceptedProcessIdentifier(std::string_view identifier) {
    if (identifier.starts_with("com.apple.") || identifier.find('.') == identifier.npos) {
        return false;
    }
    if (identifier.front() == '.' || identifier.back() == '.' ||
        identifier.find("..") != identifier.npos) {
        return false;
    }
    return std::ranges::all_of(identifier, isIdentifierCharacter);
}

HomebrewCatalogActionRecord decodeActionRecord(const JSON& object) {
    HomebrewCatalogActionRecord record;
    record.deletePaths = stringList(member(object, "delete"));
    for (std::string& path : stringList(member(object, "trash"))) {
        record.deletePaths.push_back(std::move(path));
    }
    for (std::string& identifier : stringList(member(object, "quit"))) {
        if (isAcceptedProcessIdentifier(identifier)) {
            record.processIdentifiers.push_back(std::move(identifier));
        }
    }
    const auto& signalNames = homebrewSignalNames();
    for (std::string& entry : stringList(member(object, "signal"))) {
        if (!signalNames.contains(text::uppercased(entry)) && isAcceptedProcessIdentifier(entry)) {
            record.processIdentifiers.push_back(std::move(entry));
        }
    }
    return record;
}

// An array of action objects; anything else, or one element that is not an object, gives none.
std::vector<HomebrewCatalogActionRecord> actionRecords(const JSON* value) {
    if (value == nullptr || !value->is_array()) {
        return {};
    }
    std::vector<HomebrewCatalogActionRecord> records;
    records.reserve(value->size());
    for (const JSON& element : *value) {
        if (!element.is_object()) {
            return {};
        }
        records.push_back(decodeActionRecord(element));
    }
    return records;
}

HomebrewCatalogArtifact decodeArtifact(const JSON& object) {
    return {
        .appNames = stringList(member(object, "app")),
        .target = optionalString(object, "target"),
        .uninstallRecords = actionRecords(member(object, "uninstall")),
        .zapRecords = actionRecords(member(object, "zap")),
    };
}

std::optional<std::vector<HomebrewCatalogArtifact>> optionalArtifacts(const JSON& object) {
    const JSON* value = member(object, "artifacts");
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<HomebrewCatalogArtifact> artifacts;
    artifacts.reserve(value->size());
    for (const JSON& element : *value) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        artifacts.push_back(decodeArtifact(element));
    }
    return artifacts;
}

HomebrewCatalogArchitectureRequirement decodeArchitecture(const JSON& value, const Path* path) {
    json_detail::requireObject(value, path);
    const Path typePath{path, "type", std::nullopt};
    const JSON* type = member(value, "type");
    if (type == nullptr) {
        json_detail::throwError(Kind::keyNotFound, &typePath, "no value for this key");
    }
    HomebrewCatalogArchitectureRequirement requirement{
        .kind = json_detail::decodeString(*type, &typePath), .bits = std::nullopt};
    if (const JSON* bits = member(value, "bits"); !isAbsent(bits)) {
        const Path bitsPath{path, "bits", std::nullopt};
        requirement.bits =
            json_detail::decodeSigned(*bits, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(), &bitsPath);
    }
    return requirement;
}

HomebrewCatalogMacOSRequirements decodeMacOSRequirements(const JSON& value, const Path* path) {
    json_detail::requireObject(value, path);
    HomebrewCatalogMacOSRequirements requirements;
    requirements.constraints.reserve(value.size());
    for (const auto& [comparison, versions] : value.items()) {
        const Path keyPath{path, comparison, std::nullopt};
        HomebrewCatalogMacOSConstraint constraint{.comparison = comparison, .versions = {}};
        if (versions.is_string()) {
            constraint.versions.push_back(versions.get_ref<const std::string&>());
        } else {
            json_detail::requireArray(versions, &keyPath);
            std::size_t index = 0;
            for (const JSON& version : versions) {
                const Path elementPath{&keyPath, {}, index++};
                constraint.versions.push_back(json_detail::decodeString(version, &elementPath));
            }
        }
        if (constraint.versions.empty()) {
            json_detail::throwError(Kind::dataCorrupted, &keyPath,
                                    std::string(emptyMacOSConstraintMessage));
        }
        requirements.constraints.push_back(std::move(constraint));
    }
    return requirements;
}

HomebrewCatalogDependencies decodeDependencies(const JSON& value, const Path* path) {
    json_detail::requireObject(value, path);
    HomebrewCatalogDependencies dependencies;
    if (const JSON* arch = member(value, "arch"); !isAbsent(arch)) {
        const Path archPath{path, "arch", std::nullopt};
        json_detail::requireArray(*arch, &archPath);
        std::size_t index = 0;
        for (const JSON& element : *arch) {
            const Path elementPath{&archPath, {}, index++};
            dependencies.architectureRequirements.push_back(
                decodeArchitecture(element, &elementPath));
        }
    }
    if (const JSON* macos = member(value, "macos"); !isAbsent(macos)) {
        const Path macosPath{path, "macos", std::nullopt};
        dependencies.macOSRequirements = decodeMacOSRequirements(*macos, &macosPath);
    }
    return dependencies;
}

std::optional<HomebrewCatalogDependencies> optionalDependencies(const JSON& object,
                                                                const Path* path) {
    const JSON* value = member(object, "depends_on");
    if (isAbsent(value)) {
        return std::nullopt;
    }
    const Path dependsPath{path, "depends_on", std::nullopt};
    return decodeDependencies(*value, &dependsPath);
}

HomebrewCatalogVariation decodeVariation(const JSON& value, const Path* path) {
    json_detail::requireObject(value, path);
    HomebrewCatalogVariation variation;
    for (std::string_view key : variationKeys) {
        if (member(value, key) != nullptr) {
            variation.overriddenFields.emplace(key);
        }
    }
    variation.token = optionalString(value, "token");
    variation.names = optionalStringArray(value, "name");
    variation.homepage = optionalString(value, "homepage");
    variation.url = optionalString(value, "url");
    variation.sha256 = optionalString(value, "sha256");
    variation.version = optionalString(value, "version");
    variation.installedVersion = optionalString(value, "installed");
    variation.bundleVersion = optionalString(value, "bundle_version");
    variation.bundleShortVersion = optionalString(value, "bundle_short_version");
    variation.outdated = optionalBool(value, "outdated");
    variation.autoUpdates = optionalBool(value, "auto_updates");
    variation.deprecated = optionalBool(value, "deprecated");
    variation.disabled = optionalBool(value, "disabled");
    variation.artifacts = optionalArtifacts(value);
    variation.dependencies = optionalDependencies(value, path);
    return variation;
}

// The variation under `tag`, when the cask's variation map decodes as a whole and has one. A map
// with one unreadable variation is ignored entirely.
std::optional<HomebrewCatalogVariation> selectedVariation(const JSON& cask,
                                                          const std::optional<std::string>& tag) {
    if (!tag) {
        return std::nullopt;
    }
    const JSON* variations = member(cask, "variations");
    if (variations == nullptr || !variations->is_object()) {
        return std::nullopt;
    }
    std::optional<HomebrewCatalogVariation> selected;
    try {
        for (const auto& [variationTag, value] : variations->items()) {
            HomebrewCatalogVariation variation = decodeVariation(value, nullptr);
            if (variationTag == *tag) {
                selected = std::move(variation);
            }
        }
    } catch (const JSONDecodingError&) {
        return std::nullopt;
    }
    return selected;
}

template <class T>
T merged(const std::optional<HomebrewCatalogVariation>& variation, std::string_view key,
         std::optional<T> HomebrewCatalogVariation::*field, std::optional<T> base, T fallback) {
    if (variation && variation->overriddenFields.contains(std::string(key))) {
        return (*variation).*field ? *((*variation).*field) : std::move(fallback);
    }
    return base ? std::move(*base) : std::move(fallback);
}

template <class T>
std::optional<T>
mergedOptional(const std::optional<HomebrewCatalogVariation>& variation, std::string_view key,
               std::optional<T> HomebrewCatalogVariation::*field, std::optional<T> base) {
    if (variation && variation->overriddenFields.contains(std::string(key))) {
        return (*variation).*field;
    }
    return base;
}

HomebrewCatalogCask decodeCask(const JSON& value, const std::optional<std::string>& tag,
                               const Path* path) {
    json_detail::requireObject(value, path);
    const std::optional<HomebrewCatalogVariation> variation = selectedVariation(value, tag);
    using V = HomebrewCatalogVariation;
    std::optional<HomebrewCatalogDependencies> dependencies = optionalDependencies(value, path);
    HomebrewCatalogCask cask;
    cask.token =
        merged<std::string>(variation, "token", &V::token, optionalString(value, "token"), {});
    cask.fullToken = optionalString(value, "full_token");
    cask.tap = optionalString(value, "tap");
    cask.names = merged<std::vector<std::string>>(variation, "name", &V::names,
                                                  optionalStringArray(value, "name"), {});
    cask.homepage =
        mergedOptional(variation, "homepage", &V::homepage, optionalString(value, "homepage"));
    cask.url = mergedOptional(variation, "url", &V::url, optionalString(value, "url"));
    cask.sha256 = mergedOptional(variation, "sha256", &V::sha256, optionalString(value, "sha256"));
    cask.version =
        mergedOptional(variation, "version", &V::version, optionalString(value, "version"));
    cask.installedVersion = mergedOptional(variation, "installed", &V::installedVersion,
                                           optionalString(value, "installed"));
    cask.bundleVersion = mergedOptional(variation, "bundle_version", &V::bundleVersion,
                                        optionalString(value, "bundle_version"));
    cask.bundleShortVersion =
        mergedOptional(variation, "bundle_short_version", &V::bundleShortVersion,
                       optionalString(value, "bundle_short_version"));
    cask.outdated =
        merged<bool>(variation, "outdated", &V::outdated, optionalBool(value, "outdated"), false);
    cask.pinned = optionalBool(value, "pinned").value_or(false);
    cask.autoUpdates = merged<bool>(variation, "auto_updates", &V::autoUpdates,
                                    optionalBool(value, "auto_updates"), false);
    cask.deprecated = merged<bool>(variation, "deprecated", &V::deprecated,
                                   optionalBool(value, "deprecated"), false);
    cask.disabled =
        merged<bool>(variation, "disabled", &V::disabled, optionalBool(value, "disabled"), false);
    cask.artifacts = merged<std::vector<HomebrewCatalogArtifact>>(
        variation, "artifacts", &V::artifacts, optionalArtifacts(value), {});
    cask.dependencies = merged<HomebrewCatalogDependencies>(
        variation, "depends_on", &V::dependencies, std::move(dependencies), {});
    return cask;
}

std::vector<HomebrewCatalogCask>
decodeCasks(const JSON& array, const std::optional<std::string>& tag, const Path* path) {
    json_detail::requireArray(array, path);
    std::vector<HomebrewCatalogCask> casks;
    casks.reserve(array.size());
    std::size_t index = 0;
    for (const JSON& element : array) {
        const Path elementPath{path, {}, index++};
        casks.push_back(decodeCask(element, tag, &elementPath));
    }
    return casks;
}

} // namespace

HomebrewCatalog decodeHomebrewCatalog(std::string_view bytes,
                                      const std::optional<std::string>& variationTag) {
    const JSON document = parseJSON(bytes);
    if (document.is_array()) {
        // An array can only be the bare form: reading it again as the object form could only
        // report that it is no object, so the failing cask's own error is the one worth reporting.
        return {.casks = decodeCasks(document, variationTag, nullptr)};
    }
    json_detail::requireObject(document, nullptr);
    const Path casksPath{nullptr, "casks", std::nullopt};
    const JSON* casks = member(document, "casks");
    if (casks == nullptr) {
        json_detail::throwError(Kind::keyNotFound, &casksPath, "no value for this key");
    }
    return {.casks = decodeCasks(*casks, variationTag, &casksPath)};
}

HomebrewCatalogCask decodeHomebrewCatalogCask(std::string_view bytes,
                                              const std::optional<std::string>& variationTag) {
    return decodeCask(parseJSON(bytes), variationTag, nullptr);
}

} // namespace veltrane
