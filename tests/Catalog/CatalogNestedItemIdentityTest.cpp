#include "Veltrane/Model/CatalogNestedItemIdentity.h"

#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::decodingError;
using testing::expectEveryFieldCounts;
using testing::expectJSONText;
using testing::expectRequiredKeys;

CatalogNestedItemIdentity makeExtensionIdentity() {
    return {
        .adapter = CatalogInventoryAdapter::vscode,
        .kind = "plugin",
        .packageID = "publisher.extension",
        .installedPath = "/Users/u/.vscode/extensions/publisher.extension-1.2.0",
        .scopePath = "/Users/u/.vscode/extensions",
        .parentPath = "/Applications/Editor.app",
        .hostBundleIdentifier = "com.example.Editor",
        .hostTeamIdentifier = "ABCDE12345",
        .catalogRevision = "6F9619FF-8B86-D011-B42D-00CF4FC964FF",
        .vscodeScope =
            VSCodeExtensionScope{
                .extensionsPath = "/Users/u/.vscode/extensions",
                .userDataPath = "/Users/u/Library/Application Support/Code",
                .profileName = "Work",
                .preRelease = true,
                .pinned = false,
            },
        .legacyApplicationIDs = std::vector<std::string>{"catalog-item:aa", "catalog-item:bb"},
        .pluginInstallationSource = PluginRegistrySource::local,
        .pluginUpdateRegistry = PluginRegistrySource::openVSX,
    };
}

constexpr std::string_view fullJSON =
    R"({"adapter":"vscode_extensions_v1","kind":"plugin","packageID":"publisher.extension",)"
    R"("installedPath":"\/Users\/u\/.vscode\/extensions\/publisher.extension-1.2.0",)"
    R"("scopePath":"\/Users\/u\/.vscode\/extensions","parentPath":"\/Applications\/Editor.app",)"
    R"("hostBundleIdentifier":"com.example.Editor","hostTeamIdentifier":"ABCDE12345",)"
    R"("catalogRevision":"6F9619FF-8B86-D011-B42D-00CF4FC964FF",)"
    R"("vscodeScope":{"extensionsPath":"\/Users\/u\/.vscode\/extensions",)"
    R"("userDataPath":"\/Users\/u\/Library\/Application Support\/Code","profileName":"Work",)"
    R"("preRelease":true,"pinned":false},)"
    R"("legacyApplicationIDs":["catalog-item:aa","catalog-item:bb"],)"
    R"("pluginInstallationSource":"local","pluginUpdateRegistry":"openVSX"})";

TEST(CatalogNestedItemIdentityTest, CodesAllThirteenFields) {
    expectJSONText(makeExtensionIdentity(), fullJSON);
}

TEST(CatalogNestedItemIdentityTest, OptionalFieldsMayBeMissingOrNullAndAreOmitted) {
    JSON json = parseJSON(fullJSON);
    for (const auto* key : {"parentPath", "vscodeScope", "legacyApplicationIDs",
                            "pluginInstallationSource", "pluginUpdateRegistry"}) {
        json.erase(key);
    }
    const std::string minimalText = serializeJSON(json);

    auto minimal = makeExtensionIdentity();
    minimal.parentPath.reset();
    minimal.vscodeScope.reset();
    minimal.legacyApplicationIDs.reset();
    minimal.pluginInstallationSource.reset();
    minimal.pluginUpdateRegistry.reset();
    expectJSONText(minimal, minimalText);

    JSON nulls = parseJSON(minimalText);
    for (const auto* key : {"parentPath", "vscodeScope", "legacyApplicationIDs",
                            "pluginInstallationSource", "pluginUpdateRegistry"}) {
        nulls[key] = nullptr;
    }
    EXPECT_EQ(decodeFromJSON<CatalogNestedItemIdentity>(nulls), minimal);
}

TEST(CatalogNestedItemIdentityTest, RequiredKeysAndBadValuesFailTheWholeIdentity) {
    expectRequiredKeys<CatalogNestedItemIdentity>(
        fullJSON, {"adapter", "kind", "packageID", "installedPath", "scopePath",
                   "hostBundleIdentifier", "hostTeamIdentifier", "catalogRevision"});
    expectRequiredKeys<VSCodeExtensionScope>(
        encodeToString(*makeExtensionIdentity().vscodeScope),
        {"extensionsPath", "userDataPath", "preRelease", "pinned"});

    struct Case {
        const char* name;
        const char* pointer;
        JSON value;
    };
    const Case cases[] = {
        {"unknown adapter", "/adapter", "vscode"},
        {"adapter in other letter case", "/adapter", "VSCODE_EXTENSIONS_V1"},
        {"unknown registry", "/pluginUpdateRegistry", "OpenVSX"},
        {"scope without its pinned flag", "/vscodeScope/pinned", nullptr},
        {"scope flag as text", "/vscodeScope/preRelease", "true"},
        {"legacy identifiers not text", "/legacyApplicationIDs/1", 7},
        {"kind not text", "/kind", JSON::array()},
    };
    for (const auto& testCase : cases) {
        JSON json = parseJSON(fullJSON);
        json[JSON::json_pointer(testCase.pointer)] = testCase.value;
        EXPECT_TRUE(decodingError<CatalogNestedItemIdentity>(json).has_value()) << testCase.name;
    }
}

TEST(CatalogNestedItemIdentityTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<CatalogNestedItemIdentity>(
        makeExtensionIdentity(),
        {
            [](auto& v) { v.adapter = CatalogInventoryAdapter::jetbrains; },
            [](auto& v) { v.kind = "component"; },
            [](auto& v) { v.packageID = "publisher.other"; },
            [](auto& v) { v.installedPath += "-2"; },
            [](auto& v) { v.scopePath += "/."; },
            [](auto& v) { v.parentPath.reset(); },
            [](auto& v) { v.hostBundleIdentifier = "com.example.editor"; },
            [](auto& v) { v.hostTeamIdentifier = "ZZZZZ12345"; },
            [](auto& v) { v.catalogRevision = "6F9619FF-8B86-D011-B42D-00CF4FC96400"; },
            [](auto& v) { v.vscodeScope->pinned = true; },
            [](auto& v) { v.vscodeScope->profileName.reset(); },
            [](auto& v) { v.vscodeScope->extensionsPath += "2"; },
            [](auto& v) { v.vscodeScope->userDataPath += "2"; },
            [](auto& v) { v.vscodeScope->preRelease = false; },
            [](auto& v) {
                std::swap(v.legacyApplicationIDs->at(0), v.legacyApplicationIDs->at(1));
            },
            [](auto& v) { v.pluginInstallationSource = PluginRegistrySource::unknown; },
            [](auto& v) { v.pluginUpdateRegistry = PluginRegistrySource::visualStudio; },
        });
}

TEST(CatalogNestedItemIdentityTest, EnumerationsKeepTheirStoredRawValues) {
    const std::pair<CatalogInventoryAdapter, std::string_view> adapters[] = {
        {CatalogInventoryAdapter::vscode, "vscode_extensions_v1"},
        {CatalogInventoryAdapter::jetbrains, "jetbrains_plugins_v1"},
        {CatalogInventoryAdapter::obsidian, "obsidian_plugins_v1"},
        {CatalogInventoryAdapter::xcode, "xcode_components_v1"},
        {CatalogInventoryAdapter::java, "java_runtimes_v1"},
        {CatalogInventoryAdapter::dotnet, "dotnet_runtimes_v1"},
        {CatalogInventoryAdapter::node, "node_runtimes_v1"},
        {CatalogInventoryAdapter::python, "python_runtimes_v1"},
        {CatalogInventoryAdapter::docker, "docker_extensions_v1"},
        {CatalogInventoryAdapter::unity, "unity_components_v1"},
    };
    for (const auto& [adapter, raw] : adapters) {
        EXPECT_EQ(toRawValue(adapter), raw);
        EXPECT_EQ(enumFromRawValue<CatalogInventoryAdapter>(raw), adapter);
    }
    EXPECT_EQ(catalogInventoryAdapterRawValues.cases().size(), std::size(adapters));

    const std::pair<PluginRegistrySource, std::string_view> registries[] = {
        {PluginRegistrySource::jetbrains, "jetbrains"},
        {PluginRegistrySource::local, "local"},
        {PluginRegistrySource::obsidian, "obsidian"},
        {PluginRegistrySource::openVSX, "openVSX"},
        {PluginRegistrySource::unknown, "unknown"},
        {PluginRegistrySource::visualStudio, "visualStudio"},
    };
    for (const auto& [registry, raw] : registries) {
        EXPECT_EQ(toRawValue(registry), raw);
        EXPECT_EQ(enumFromRawValue<PluginRegistrySource>(raw), registry);
    }
    EXPECT_EQ(pluginRegistrySourceRawValues.cases().size(), std::size(registries));
}

} // namespace
} // namespace veltrane
