#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Hosted/OperationSentinel.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using Type = VeltraneOperationSentinel::OperationType;
using namespace std::chrono_literals;

class OperationSentinelTest : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    veltrane::testing::LogCapture log;
    Date startedAt = fromReferenceSeconds(700000000.25);

    void storeText(std::string_view json) {
        defaults->set(activeOperationSentinelKey, dataFromString(json));
    }
    std::optional<std::string> storedText() const {
        const auto data = defaults->dataForKey(activeOperationSentinelKey);
        return data ? std::optional(stringFromData(*data)) : std::nullopt;
    }
};

TEST_F(OperationSentinelTest, BeginAndCompleteLogAndStoreInOrder) {
    const AppInventoryItem item = veltrane::testing::makeTestItem();
    const auto scan =
        VeltraneOperationSentinel::begin(Type::scan, nullptr, *defaults, startedAt, 41, log);
    const auto install =
        VeltraneOperationSentinel::begin(Type::install, &item, *defaults, startedAt + 2s, 41, log);
    EXPECT_EQ(scan.id.size(), 36u);
    EXPECT_TRUE(UUID::fromString(scan.id));
    EXPECT_EQ(scan.id, UUID::fromString(scan.id)->uuidString()); // upper case
    EXPECT_EQ(install.applicationID, item.id);
    EXPECT_EQ(install.bundleIdentifier, "com.example.app");
    EXPECT_EQ(install.applicationName, "Example");
    EXPECT_EQ(VeltraneOperationSentinel::loadActive(*defaults),
              (std::vector<VeltraneOperationSentinel>{scan, install}));

    // The stored form: keys in order, absent fields left out, seconds since 2001.
    const std::string stored = *storedText();
    EXPECT_EQ(stored.substr(0, stored.find("},{") + 1),
              R"([{"id":")" + scan.id +
                  R"(","operationType":"scan","startedAt":700000000.25,"processIdentifier":41})");
    EXPECT_NE(stored.find(R"("operationType":"install","applicationID":"\/Applications\/)"
                          R"(Example.app","bundleIdentifier":"com.example.app",)"
                          R"("applicationName":"Example","startedAt":700000002.25,)"),
              std::string::npos)
        << stored;

    VeltraneOperationSentinel::complete(install, *defaults, install.startedAt + 1234400us, log);
    EXPECT_EQ(VeltraneOperationSentinel::loadActive(*defaults),
              (std::vector<VeltraneOperationSentinel>{scan}));
    VeltraneOperationSentinel::complete(scan, *defaults, scan.startedAt + 3s, log);
    // The last completion removes the key instead of storing an empty array.
    EXPECT_FALSE(defaults->objectForKey(activeOperationSentinelKey));

    EXPECT_EQ(log.messages("operation"),
              (std::vector<std::string>{
                  "Operation started; type=scan; application=none; bundleIdentifier=none.",
                  "Operation started; type=install; application=Example; "
                  "bundleIdentifier=com.example.app.",
                  "Operation completed; type=install; application=Example; "
                  "durationSeconds=1.234.",
                  "Operation completed; type=scan; application=none; durationSeconds=3.000.",
              }));
}

TEST_F(OperationSentinelTest, EntriesOfOneTypeCompleteIndependently) {
    const auto first =
        VeltraneOperationSentinel::begin(Type::download, nullptr, *defaults, startedAt, 7, log);
    const auto second =
        VeltraneOperationSentinel::begin(Type::download, nullptr, *defaults, startedAt, 7, log);
    VeltraneOperationSentinel::complete(first, *defaults, startedAt, log);
    EXPECT_EQ(VeltraneOperationSentinel::loadActive(*defaults),
              (std::vector<VeltraneOperationSentinel>{second}));
}

TEST_F(OperationSentinelTest, UnmatchedCompletionWarnsAndLeavesTheValueAlone) {
    const auto kept =
        VeltraneOperationSentinel::begin(Type::backup, nullptr, *defaults, startedAt, 7, log);
    const std::optional<std::string> before = storedText();
    VeltraneOperationSentinel stranger = kept;
    stranger.id = "00000000-0000-4000-8000-000000000000";
    stranger.operationType = Type::homebrewFormula;
    log.clear();
    VeltraneOperationSentinel::complete(stranger, *defaults, startedAt, log);
    EXPECT_EQ(storedText(), before);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::warning);
    EXPECT_EQ(log.entries()[0].message,
              "Operation completion did not match the active sentinel; type=Homebrew update.");
}

TEST_F(OperationSentinelTest, StoredFormsThatReadAsOneOrNone) {
    const std::string single =
        R"({"id":"A","operationType":"restore","startedAt":1.5,"processIdentifier":3})";
    storeText(single);
    auto loaded = VeltraneOperationSentinel::loadActive(*defaults);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].operationType, Type::restore);
    EXPECT_EQ(loaded[0].startedAt, fromReferenceSeconds(1.5));
    // The next begin stores a two-element array.
    VeltraneOperationSentinel::begin(Type::scan, nullptr, *defaults, startedAt, 3, log);
    EXPECT_EQ(storedText()->front(), '[');
    EXPECT_EQ(VeltraneOperationSentinel::loadActive(*defaults).size(), 2u);

    // One unknown type spoils the whole array.
    storeText(R"([)" + single +
              R"(,{"id":"B","operationType":"upgrade","startedAt":1,)"
              R"("processIdentifier":3}])");
    EXPECT_TRUE(VeltraneOperationSentinel::loadActive(*defaults).empty());
    for (const char* bad : {"not json", "[]x", R"({"id":"A"})"}) {
        storeText(bad);
        EXPECT_TRUE(VeltraneOperationSentinel::loadActive(*defaults).empty()) << bad;
    }
    // A value of another kind reads as nothing; begin then replaces it.
    defaults->set(activeOperationSentinelKey, std::string(single));
    EXPECT_TRUE(VeltraneOperationSentinel::loadActive(*defaults).empty());
    const auto fresh =
        VeltraneOperationSentinel::begin(Type::scan, nullptr, *defaults, startedAt, 3, log);
    EXPECT_EQ(VeltraneOperationSentinel::loadActive(*defaults),
              (std::vector<VeltraneOperationSentinel>{fresh}));
}

TEST_F(OperationSentinelTest, ActiveBackupOrRestoreOfThisProcessOnly) {
    EXPECT_FALSE(hasActiveBackupOrRestore(*defaults, 10));
    VeltraneOperationSentinel::begin(Type::backup, nullptr, *defaults, startedAt, 99, log);
    VeltraneOperationSentinel::begin(Type::install, nullptr, *defaults, startedAt, 10, log);
    EXPECT_FALSE(hasActiveBackupOrRestore(*defaults, 10));
    VeltraneOperationSentinel::begin(Type::restore, nullptr, *defaults, startedAt, 10, log);
    EXPECT_TRUE(hasActiveBackupOrRestore(*defaults, 10));
}

TEST(OperationSentinelTypes, RawValuesAndDisplayNames) {
    EXPECT_EQ(displayName(Type::microsoftAutoUpdate), "Microsoft AutoUpdate");
    EXPECT_EQ(displayName(Type::dockerDesktop), "Docker Desktop update");
    EXPECT_EQ(displayName(Type::homebrewFormula), "Homebrew update");
    EXPECT_EQ(toRawValue(Type::adobeRemoteUpdateManager), "adobeRemoteUpdateManager");
    EXPECT_EQ(enumFromRawValue<Type>(std::string_view("Scan")), std::nullopt);
}

} // namespace
} // namespace veltrane
