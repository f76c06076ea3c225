#include "Veltrane/Model/ApplicationReleasePreference.h"

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ScanSwitches.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Preference = ApplicationReleasePreference;
using testing::makeTestItem;
using Dictionary = PropertyListValue::Dictionary;

AppInventoryItem itemWithKeyParts(std::string bundleIdentifier,
                                  std::optional<std::string> teamIdentifier, std::string path) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.bundleIdentifier = std::move(bundleIdentifier);
        item.teamIdentifier = std::move(teamIdentifier);
        item.path = std::move(path);
    });
}

std::optional<Dictionary> storedDictionary(const UserDefaults& defaults) {
    return defaults.dictionaryForKey(preference_keys::applicationReleasePreferences);
}

TEST(ApplicationReleasePreferenceTest, KeyLowerCasesTheBundleUpperCasesTheTeamAndKeepsThePath) {
    EXPECT_EQ(applicationReleasePreferenceKey(
                  itemWithKeyParts("Com.Example.App", "abc123", "/Applications/App.app")),
              "com.example.app|ABC123|/Applications/App.app");
    EXPECT_EQ(applicationReleasePreferenceKey(
                  itemWithKeyParts("Com.Example.App", std::nullopt, "/Applications/App.app")),
              "com.example.app||/Applications/App.app");
    // The path is not case-folded: two copies at differently cased paths are chosen for apart.
    EXPECT_EQ(applicationReleasePreferenceKey(
                  itemWithKeyParts("com.example.app", "ABC123", "/Users/Me/Apps/App.app")),
              "com.example.app|ABC123|/Users/Me/Apps/App.app");
}

TEST(ApplicationReleasePreferenceTest, StoredTextsReadExactly) {
    const auto item = makeTestItem();
    const std::string key = applicationReleasePreferenceKey(item);
    struct Case {
        PropertyListValue stored;
        Preference expected;
    };
    const Case cases[] = {
        {PropertyListValue("stable"), Preference::stable},
        {PropertyListValue("beta"), Preference::beta},
        {PropertyListValue("Beta"), Preference::automatic},
        {PropertyListValue("beta "), Preference::automatic},
        {PropertyListValue("automatic"), Preference::automatic},
        {PropertyListValue(true), Preference::automatic},
        {PropertyListValue(1), Preference::automatic},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::inMemory();
        defaults->set(preference_keys::applicationReleasePreferences,
                      PropertyListValue(Dictionary{{key, c.stored}}));
        EXPECT_EQ(storedApplicationReleasePreference(item, *defaults), c.expected)
            << ::testing::PrintToString(c.stored);
    }
}

TEST(ApplicationReleasePreferenceTest, MissingOrMistypedDictionaryReadsAsAutomatic) {
    const auto item = makeTestItem();
    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(storedApplicationReleasePreference(item, *defaults), Preference::automatic);

    defaults->set(preference_keys::applicationReleasePreferences, PropertyListValue("beta"));
    EXPECT_EQ(storedApplicationReleasePreference(item, *defaults), Preference::automatic);

    // Another copy's entry does not count for this one.
    const auto otherCopy = makeTestItem([](AppInventoryItem& i) { i.path = "/Other/Example.app"; });
    defaults->set(
        preference_keys::applicationReleasePreferences,
        PropertyListValue(Dictionary{{applicationReleasePreferenceKey(otherCopy), "beta"}}));
    EXPECT_EQ(storedApplicationReleasePreference(item, *defaults), Preference::automatic);
    EXPECT_EQ(storedApplicationReleasePreference(otherCopy, *defaults), Preference::beta);
}

TEST(ApplicationReleasePreferenceTest, RecordingKeepsOtherEntriesAndAutomaticRemovesTheKey) {
    const auto item = makeTestItem();
    const std::string key = applicationReleasePreferenceKey(item);
    auto defaults = UserDefaults::inMemory();
    defaults->set(preference_keys::applicationReleasePreferences,
                  PropertyListValue(Dictionary{{"other|KEY|/x", "stable"}, {"junk", 7}}));

    setStoredApplicationReleasePreference(Preference::beta, item, *defaults);
    EXPECT_EQ(storedApplicationReleasePreference(item, *defaults), Preference::beta);
    EXPECT_EQ(storedDictionary(*defaults),
              (Dictionary{{"other|KEY|/x", "stable"}, {"junk", 7}, {key, "beta"}}));

    setStoredApplicationReleasePreference(Preference::stable, item, *defaults);
    EXPECT_EQ(storedDictionary(*defaults)->at(key), PropertyListValue("stable"));

    setStoredApplicationReleasePreference(Preference::automatic, item, *defaults);
    EXPECT_EQ(storedDictionary(*defaults), (Dictionary{{"other|KEY|/x", "stable"}, {"junk", 7}}));
}

TEST(ApplicationReleasePreferenceTest, RecordingAutomaticWithoutADictionaryWritesAnEmptyOne) {
    auto defaults = UserDefaults::inMemory();
    setStoredApplicationReleasePreference(Preference::automatic, makeTestItem(), *defaults);
    EXPECT_EQ(storedDictionary(*defaults), Dictionary{});
}

TEST(ApplicationReleasePreferenceTest, RecordedPreferenceIsSeenByAnotherReaderOfTheDomain) {
    auto preferences = std::make_shared<InMemoryPreferences>();
    auto writer = UserDefaults::inMemory("app", preferences);
    auto reader = UserDefaults::inMemory("app", preferences);
    const auto item = makeTestItem();
    setStoredApplicationReleasePreference(Preference::stable, item, *writer);
    EXPECT_EQ(storedApplicationReleasePreference(item, *reader), Preference::stable);
}

TEST(ApplicationReleasePreferenceTest, IncludesPrereleasesCombinesWithTheGlobalSetting) {
    EXPECT_FALSE(includesPrereleases(false, Preference::automatic));
    EXPECT_FALSE(includesPrereleases(false, Preference::stable));
    EXPECT_TRUE(includesPrereleases(false, Preference::beta));
    EXPECT_TRUE(includesPrereleases(true, Preference::automatic));
    EXPECT_FALSE(includesPrereleases(true, Preference::stable));
    EXPECT_TRUE(includesPrereleases(true, Preference::beta));
}

TEST(ApplicationReleasePreferenceTest, RawValuesAreTheCaseNames) {
    EXPECT_EQ(toRawValue(Preference::automatic), "automatic");
    EXPECT_EQ(toRawValue(Preference::stable), "stable");
    EXPECT_EQ(toRawValue(Preference::beta), "beta");
    EXPECT_EQ(enumFromRawValue<Preference>("Beta"), std::nullopt);
}

TEST(ScanSwitchesTest, OnlyAStoredBooleanFalseTurnsASwitchOff) {
    struct Case {
        std::optional<PropertyListValue> stored;
        bool expected;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {PropertyListValue(true), true},
        {PropertyListValue(false), false},
        {PropertyListValue("false"), true},
        {PropertyListValue("NO"), true},
        {PropertyListValue(0), true},
        {PropertyListValue(0.0), true},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::inMemory();
        if (c.stored) {
            defaults->set(preference_keys::microsoftAutoUpdateDetectionEnabled, *c.stored);
            defaults->set(preference_keys::scanConnectivityPreflightEnabled, *c.stored);
        }
        EXPECT_EQ(isMicrosoftAutoUpdateDetectionEnabled(*defaults), c.expected);
        EXPECT_EQ(isScanConnectivityPreflightEnabled(*defaults), c.expected);
    }
}

TEST(ScanSwitchesTest, TheTwoSwitchesAreIndependent) {
    auto defaults = UserDefaults::inMemory();
    defaults->set("MicrosoftAutoUpdateDetectionEnabled", false);
    EXPECT_FALSE(isMicrosoftAutoUpdateDetectionEnabled(*defaults));
    EXPECT_TRUE(isScanConnectivityPreflightEnabled(*defaults));
    defaults->set("ScanConnectivityPreflightEnabled", false);
    defaults->set("MicrosoftAutoUpdateDetectionEnabled", true);
    EXPECT_TRUE(isMicrosoftAutoUpdateDetectionEnabled(*defaults));
    EXPECT_FALSE(isScanConnectivityPreflightEnabled(*defaults));
}

} // namespace
} // namespace veltrane
