#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::makeTestItem;

// A provider that relies on every default of the interface.
class DefaultsProvider final : public CatalogProvider {
public:
    DefaultsProvider(std::string typeName, std::string displayName,
                     CatalogProviderAutomaticNetworkScope scope,
                     std::function<Entries(const std::vector<AppInventoryItem>&)> entries)
        : typeName_(std::move(typeName))
        , displayName_(std::move(displayName))
        , scope_(scope)
        , entries_(std::move(entries)) {}

    [[nodiscard]] std::string displayName() const override { return displayName_; }
    [[nodiscard]] CatalogProviderAutomaticNetworkScope automaticNetworkScope() const override {
        return scope_;
    }
    [[nodiscard]] Entries entries(const std::vector<AppInventoryItem>& items,
                                  std::stop_token /*stop*/) const override {
        return entries_(items);
    }
    [[nodiscard]] std::string_view typeName() const override { return typeName_; }

private:
    std::string typeName_;
    std::string displayName_;
    CatalogProviderAutomaticNetworkScope scope_;
    std::function<Entries(const std::vector<AppInventoryItem>&)> entries_;
};

CatalogEntry entryFor(const std::string& bundleIdentifier, const std::string& version = "2.0") {
    CatalogEntry entry;
    entry.bundleIdentifier = bundleIdentifier;
    entry.latestVersion = version;
    return entry;
}

AppInventoryItem itemWith(const std::string& bundleIdentifier) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.bundleIdentifier = bundleIdentifier;
        item.id = "/Applications/" + bundleIdentifier + ".app";
        item.path = item.id;
    });
}

TEST(CatalogProviderDefaults, IdentifierAndFamilyFollowTypeNameDisplayNameAndScope) {
    using Scope = CatalogProviderAutomaticNetworkScope;
    struct Case {
        std::string typeName;
        std::string displayName;
        Scope scope;
        std::string identifier;
        std::string family;
    };
    const Case cases[] = {
        {"ZeroTierUpdateProvider", "ZeroTier", Scope::directPublisher,
         "Veltrane.ZeroTierUpdateProvider:ZeroTier", "Publisher Feeds"},
        {"ZoomUpdateProvider", "", Scope::local, "Veltrane.ZoomUpdateProvider:", "Publisher Feeds"},
        {"WarpUpdateProvider", " Warp ", Scope::authoritativeReleaseSource,
         "Veltrane.WarpUpdateProvider: Warp ", "Publisher Feeds"},
        {"HostedCatalogProvider", "Veltrane Catalog", Scope::hostedBroker,
         "Veltrane.HostedCatalogProvider:Veltrane Catalog", "Veltrane Catalog"},
    };
    for (const auto& c : cases) {
        const DefaultsProvider provider(c.typeName, c.displayName, c.scope,
                                        [](const auto&) { return CatalogProvider::Entries{}; });
        EXPECT_EQ(provider.providerIdentifier(), c.identifier);
        EXPECT_EQ(provider.sourceFamilyName(), c.family) << c.identifier;
    }
}

TEST(CatalogProviderDefaults, BatchLookupWrapsEntriesAndPassesErrorsOnUnchanged) {
    std::vector<std::string> asked;
    const DefaultsProvider finding("ExampleProvider", "Example",
                                   CatalogProviderAutomaticNetworkScope::directPublisher,
                                   [&](const std::vector<AppInventoryItem>& items) {
                                       CatalogProvider::Entries entries;
                                       for (const auto& item : items) {
                                           asked.push_back(item.bundleIdentifier);
                                       }
                                       entries.emplace("com.a", entryFor("com.a"));
                                       return entries;
                                   });
    for (const auto policy : {CatalogMetadataRefreshPolicy::useCache,
                              CatalogMetadataRefreshPolicy::reloadIgnoringCache}) {
        asked.clear();
        const auto outcome =
            finding.lookupEntries({itemWith("com.a"), itemWith("com.b")}, policy, {});
        EXPECT_EQ(asked, (std::vector<std::string>{"com.a", "com.b"}));
        CatalogLookupOutcome expected;
        expected.entries.emplace("com.a", entryFor("com.a"));
        EXPECT_EQ(outcome, expected);
    }

    const DefaultsProvider failing("ExampleProvider", "Example",
                                   CatalogProviderAutomaticNetworkScope::local,
                                   [](const auto&) -> CatalogProvider::Entries {
                                       throw CatalogProviderError::commandFailed("brew exploded");
                                   });
    try {
        (void)failing.lookupEntries({itemWith("com.a")}, CatalogMetadataRefreshPolicy::useCache,
                                    {});
        FAIL() << "expected the provider's error";
    } catch (const CatalogProviderError& error) {
        EXPECT_EQ(error.kind(), CatalogProviderError::Kind::commandFailed);
        EXPECT_STREQ(error.what(), "brew exploded");
    }
}

TEST(CatalogProviderError, DescriptionsAndMetricCodes) {
    const auto empty = CatalogProviderError::commandFailed("");
    EXPECT_STREQ(empty.what(), "Homebrew catalog command failed.");
    EXPECT_EQ(empty.metricCode(), "CatalogProviderError.commandFailed");
    EXPECT_STREQ(CatalogProviderError::commandFailed("Error: no tap").what(), "Error: no tap");
    const auto missing = CatalogProviderError::missingHomebrewExecutable();
    EXPECT_STREQ(missing.what(), "Homebrew is not installed.");
    EXPECT_EQ(missing.metricCode(), "CatalogProviderError.missingHomebrewExecutable");
    EXPECT_EQ(caseName(CatalogMetadataRefreshPolicy::reloadIgnoringCache), "reloadIgnoringCache");
}

// A scripted per-item lookup: by bundle identifier, an entry, nothing or an error to throw.
struct ScriptedLookup {
    std::map<std::string, std::function<std::optional<CatalogEntry>()>> byBundleIdentifier;
    std::vector<std::string> calls;

    CatalogItemLookup lookup() {
        return [this](const AppInventoryItem& item, std::stop_token) {
            calls.push_back(item.bundleIdentifier);
            const auto found = byBundleIdentifier.find(item.bundleIdentifier);
            return found == byBundleIdentifier.end() ? std::nullopt : found->second();
        };
    }
};

class LookupEntriesIndividuallyTest : public ::testing::Test {
protected:
    PrivateApplicationPolicy policy;
    ScriptedLookup script;

    CatalogLookupOutcome run(const std::vector<AppInventoryItem>& items,
                             const std::stop_token& stop = {}) {
        return lookupEntriesIndividually(items, "Tauri Updater", script.lookup(), policy, stop);
    }
};

TEST_F(LookupEntriesIndividuallyTest, EmptyAndFullyExcludedBatchesLookNothingUp) {
    EXPECT_EQ(run({}), CatalogLookupOutcome{});

    testing::Sandbox sandbox;
    testing::writeInfoPlist(
        sandbox, "Private.app/Contents/Info.plist",
        {{"CFBundleIdentifier", "com.private"}, {"SensitiveCompanyInternalApp", true}});
    auto excluded = itemWith("com.private");
    excluded.path = (sandbox.path() / "Private.app").string();
    script.byBundleIdentifier["com.private"] = [] { return entryFor("com.private"); };

    EXPECT_EQ(run({excluded, excluded}), CatalogLookupOutcome{});
    EXPECT_TRUE(script.calls.empty());

    // Only the eligible item is asked for.
    script.byBundleIdentifier["com.open"] = [] { return entryFor("com.open"); };
    const auto outcome = run({excluded, itemWith("com.open")});
    EXPECT_EQ(script.calls, (std::vector<std::string>{"com.open"}));
    EXPECT_EQ(outcome.entries.size(), 1U);
    EXPECT_TRUE(outcome.entries.contains("com.open"));
}

TEST_F(LookupEntriesIndividuallyTest, FailuresAreRecordedPerItemAndSummarised) {
    script.byBundleIdentifier["com.b1"] = []() -> std::optional<CatalogEntry> {
        throw std::runtime_error("b");
    };
    script.byBundleIdentifier["com.a"] = []() -> std::optional<CatalogEntry> {
        throw URLError(URLError::Code::notConnectedToInternet);
    };
    script.byBundleIdentifier["com.b2"] = []() -> std::optional<CatalogEntry> {
        throw std::runtime_error("b");
    };
    script.byBundleIdentifier["com.found"] = [] { return entryFor("com.found"); };
    script.byBundleIdentifier["com.timeout"] = []() -> std::optional<CatalogEntry> {
        throw URLError(URLError::Code::timedOut);
    };

    const auto outcome = run({itemWith("com.b1"), itemWith("com.a"), itemWith("com.none"),
                              itemWith("com.b2"), itemWith("com.found"), itemWith("com.timeout")});

    // Every item was asked, in order, despite the failures.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"com.b1", "com.a", "com.none", "com.b2",
                                                      "com.found", "com.timeout"}));
    EXPECT_EQ(outcome.entries.size(), 1U);
    EXPECT_TRUE(outcome.entries.contains("com.found"));
    EXPECT_EQ(outcome.failedBundleIdentifiers,
              (std::set<std::string>{"com.a", "com.b1", "com.b2", "com.timeout"}));
    EXPECT_TRUE(outcome.failureMessagesByBundleIdentifier.empty());
    ASSERT_TRUE(outcome.failure);
    const std::string notConnected(
        URLError::localizedDescription(URLError::Code::notConnectedToInternet));
    const std::string timedOut(URLError::localizedDescription(URLError::Code::timedOut));
    std::set<std::string> sorted{notConnected, timedOut, "b"};
    std::string joined;
    for (const auto& text : sorted) {
        joined += (joined.empty() ? "" : " ") + text;
    }
    EXPECT_EQ(*outcome.failure, (ScanProviderFailure{"Tauri Updater", joined, true, true}));
}

TEST_F(LookupEntriesIndividuallyTest, SummaryJoinsDistinctSortedDescriptionsWithOrOfFlags) {
    script.byBundleIdentifier["com.x"] = []() -> std::optional<CatalogEntry> {
        throw std::runtime_error("b");
    };
    script.byBundleIdentifier["com.y"] = []() -> std::optional<CatalogEntry> {
        throw std::runtime_error("a");
    };
    const auto outcome = run({itemWith("com.x"), itemWith("com.y"), itemWith("com.x")});
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(*outcome.failure, (ScanProviderFailure{"Tauri Updater", "a b", false, false}));
}

TEST_F(LookupEntriesIndividuallyTest, RepeatedBundleIdentifiers) {
    int calls = 0;
    script.byBundleIdentifier["com.twice"] = [&]() -> std::optional<CatalogEntry> {
        if (++calls == 2) {
            throw std::runtime_error("second failed");
        }
        return entryFor("com.twice", "1.0");
    };
    const auto firstFound = run({itemWith("com.twice"), itemWith("com.twice")});
    ASSERT_EQ(firstFound.entries.size(), 1U);
    EXPECT_EQ(firstFound.entries.at("com.twice").latestVersion, "1.0");
    EXPECT_EQ(firstFound.failedBundleIdentifiers, (std::set<std::string>{"com.twice"}));

    int version = 0;
    script.byBundleIdentifier["com.twice"] = [&]() -> std::optional<CatalogEntry> {
        return entryFor("com.twice", std::to_string(++version) + ".0");
    };
    const auto bothFound = run({itemWith("com.twice"), itemWith("com.twice")});
    EXPECT_EQ(bothFound.entries.at("com.twice").latestVersion, "2.0");
    EXPECT_FALSE(bothFound.failure);
}

TEST_F(LookupEntriesIndividuallyTest, CancellationEndsTheBatchWithoutAnOutcome) {
    struct Case {
        const char* name;
        std::function<std::optional<CatalogEntry>()> second;
    };
    const Case cases[] = {
        {"cancellation error", []() -> std::optional<CatalogEntry> { throw CancellationError(); }},
        {"cancelled URL request",
         []() -> std::optional<CatalogEntry> { throw URLError(URLError::Code::cancelled); }},
    };
    for (const auto& c : cases) {
        script.calls.clear();
        script.byBundleIdentifier["com.first"] = [] { return entryFor("com.first"); };
        script.byBundleIdentifier["com.second"] = c.second;
        EXPECT_THROW(
            (void)run({itemWith("com.first"), itemWith("com.second"), itemWith("com.third")}),
            CancellationError)
            << c.name;
        EXPECT_EQ(script.calls, (std::vector<std::string>{"com.first", "com.second"})) << c.name;
    }

    // The calling task stopped between two items: the next lookup never starts.
    std::stop_source stop;
    script.calls.clear();
    script.byBundleIdentifier["com.second"] = [&]() -> std::optional<CatalogEntry> {
        stop.request_stop();
        return entryFor("com.second");
    };
    EXPECT_THROW((void)run({itemWith("com.first"), itemWith("com.second"), itemWith("com.third")},
                           stop.get_token()),
                 CancellationError);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"com.first", "com.second"}));
}

} // namespace
} // namespace veltrane
