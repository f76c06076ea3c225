// The product as the root composes it, resolving entries from a hosted catalog service that a
// loopback HTTPS server scripts, down to rows in a store file.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/App/Composition.h"
#include "Veltrane/Catalog/HostedCatalogProtocol.h"
#include "Veltrane/Persistence/InventoryUpsert.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Persistence/PersistenceSnapshot.h"
#include "Veltrane/Scanning/ScanMetadataSession.h"
#include "Veltrane/Scanning/UpdateSourceEnrichment.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/TaskGroup.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestCertificate.h"

namespace veltrane {
namespace {

using testing::folderURL;
using testing::LoopbackServer;
using testing::TestCertificate;

VeltraneHTTPClient loopbackClient(LogSink& log) {
    VeltraneHTTPClient::Configuration configuration;
    configuration.settingsProvider = [] {
        NetworkProxySettings settings;
        settings.mode = NetworkProxyMode::direct;
        return settings;
    };
    configuration.passwordProvider = [] { return std::optional<std::string>(); };
    configuration.transportOptions.extraTrustedCertificateFile =
        TestCertificate::shared().certificatePath();
    return VeltraneHTTPClient(std::move(configuration), log);
}

void writeBundle(const testing::Sandbox& sandbox, const std::filesystem::path& relative,
                 const std::string& name, const std::string& identifier) {
    testing::writeInfoPlist(sandbox, relative / "Contents" / "Info.plist",
                            {{"CFBundleName", name},
                             {"CFBundleIdentifier", identifier},
                             {"CFBundleShortVersionString", "1.2.3"},
                             {"CFBundleVersion", "123"},
                             {"CFBundleExecutable", name}});
    sandbox.writeFile(relative / "Contents" / "MacOS" / name, "#!/bin/sh\n");
}

// Answers lookups as the service does: the curated record of every requested identifier it
// knows, each with a fresh source check, and refuses requests the service would refuse.
void serveCatalog(LoopbackServer& server, const std::map<std::string, JSON>& records) {
    server.on("POST", "/v1/catalog/lookup", [records](const auto& request, auto& response) {
        const JSON body = parseJSON(request.body);
        if (request.header("X-Veltrane-Client") != "com.example.veltrane" ||
            !body.contains("bundleIdentifiers")) {
            response.status = 400;
            response.body = R"({"code":"invalid_request"})";
            return;
        }
        JSON applications = JSON::array();
        JSON freshness = JSON::array();
        for (const auto& identifier : body.at("bundleIdentifiers")) {
            const auto record = records.find(identifier.get<std::string>());
            if (record == records.end()) {
                continue;
            }
            applications.push_back(record->second);
            freshness.push_back({{"bundleIdentifier", identifier},
                                 {"status", "fresh"},
                                 {"lastSuccessfulCheckAt", formatISO8601(systemClock().now(), true)},
                                 {"maxAgeSeconds", 300}});
        }
        response.setHeader("Content-Type", "application/json");
        response.body = serializeJSON(JSON{{"applications", applications},
                                           {"sourceFreshnessVersion", 1},
                                           {"sourceFreshness", freshness}});
    });
}

struct HostedProductFixture {
    testing::Sandbox sandbox;
    testing::LogCapture log;
    testing::LogCapture networkLog;
    LoopbackServer server{LoopbackServer::Scheme::https, TestCertificate::shared()};
    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeMainBundle bundle{{{"CFBundleIdentifier", PropertyListValue("com.example.veltrane")}}};

    CompositionInputs inputs() {
        CompositionInputs inputs;
        inputs.debugLog = &log;
        inputs.defaults = defaults.get();
        inputs.bundle = &bundle;
        inputs.httpClient = loopbackClient(networkLog);
        inputs.workspace = std::make_shared<const FakeWorkspace>();
        inputs.explicitRoots = std::vector<URL>{folderURL(sandbox / "Apps")};
        inputs.rootEnvironment = [home = folderURL(sandbox / "home")] {
            ScanRootEnvironment environment;
            environment.home = home;
            return environment;
        };
        return inputs;
    }
};

TEST(HostedCatalogComposition, ScanResolvesEntriesFromTheHostedCatalogIntoTheStore) {
    HostedProductFixture fixture;
    fixture.sandbox.makeDirectory("home");
    writeBundle(fixture.sandbox, "Apps/Alpha.app", "Alpha", "com.example.alpha");
    writeBundle(fixture.sandbox, "Apps/Beta.app", "Beta", "com.example.beta");
    serveCatalog(fixture.server,
                 {{"com.example.alpha", JSON{{"bundleIdentifier", "com.example.alpha"},
                                             {"name", "Alpha"},
                                             {"latestVersion", "2.0.0"},
                                             {"homepageURL", "https://alpha.example.com/"}}}});
    fixture.defaults->set("hostedCatalogEndpointURL",
                          PropertyListValue(fixture.server.url("/v1/catalog/lookup")));

    const auto product = composeProduct(fixture.inputs());
    ASSERT_TRUE(product.hostedCatalogProvider);
    EXPECT_EQ(product.scanner.catalogInventoryPolicyProvider, product.hostedCatalogProvider);

    const auto local = product.scanner.scanLocalInventory({}, false);
    ASSERT_EQ(local.applications.size(), 2U);
    const auto inventory = enrichUpdateSources(
        product.scanner, local.applications, {}, CatalogMetadataRefreshPolicy::reloadIgnoringCache,
        std::make_shared<ScanMetadataSession>(), {}, {}, {}, {});
    ASSERT_EQ(inventory.size(), 2U);
    EXPECT_EQ(inventory[0].bundleIdentifier, "com.example.alpha");
    EXPECT_EQ(inventory[0].latestVersion, std::optional<std::string>("2.0.0"));
    EXPECT_FALSE(inventory[1].latestVersion);

    // The service was asked once, for both applications.
    const auto requests = fixture.server.requests();
    ASSERT_FALSE(requests.empty());
    const JSON asked = parseJSON(requests[0].body);
    EXPECT_EQ(asked.at("bundleIdentifiers").size(), 2U);

    const auto storePath = fixture.sandbox / "Store" / "Veltrane.sqlite";
    std::filesystem::create_directories(storePath.parent_path());
    ManualMainExecutor storeExecutor;
    {
        auto container = ModelContainer::openFile(storePath, storeExecutor);
        auto context = container->makeContext();
        EXPECT_EQ(upsertInventory(inventory, fromReferenceSeconds(760000000), false, {}, false, {},
                                  context, *product.privateApplicationPolicy),
                  2);
    }
    auto container = ModelContainer::openFile(storePath, storeExecutor);
    auto context = container->makeContext();
    const auto snapshot = loadPersistenceSnapshot(context, *product.privateApplicationPolicy);
    ASSERT_EQ(snapshot.applications.size(), 2U);
    EXPECT_EQ(snapshot.applications[0].latestVersion, std::optional<std::string>("2.0.0"));
    EXPECT_FALSE(snapshot.applications[1].latestVersion);

    EXPECT_TRUE(LateChildren::drain(std::chrono::seconds(30)));
}

TEST(HostedCatalogComposition, SwitchedOffHostedCatalogBuildsNoProvider) {
    HostedProductFixture fixture;
    fixture.defaults->set("useHostedCatalog", PropertyListValue(false));
    const auto product = composeProduct(fixture.inputs());
    EXPECT_FALSE(product.hostedCatalogProvider);
    EXPECT_FALSE(product.scanner.catalogInventoryPolicyProvider);
    EXPECT_FALSE(product.scanner.routesAutomaticMetadataThroughHostedCatalog);
}

} // namespace
} // namespace veltrane
