#include "Veltrane/Platform/UserDefaults.h"

#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Veltrane/Support/FileIO.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Array = PropertyListValue::Array;
using Dictionary = PropertyListValue::Dictionary;
using namespace std::chrono_literals;

const std::string ourDomain = "com.example.veltrane";

class RecordingLog final : public LogSink {
public:
    void write(const LogEntry& entry) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    [[nodiscard]] std::vector<LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

// Storage that several UserDefaults objects share, as the application and its background scan
// share the preferences folder. Each `open()` is another writer of the domain.
class FileBacking {
public:
    std::unique_ptr<UserDefaults> open(const std::string& domain = ourDomain) {
        return std::make_unique<UserDefaults>(
            std::make_shared<FileUserDefaultsStore>(folder(), domain, &log), &log);
    }
    void storeDomain(const std::string& name, const Dictionary& values) {
        std::filesystem::create_directories(folder());
        writeFileAtomically(folder() / (name + ".plist"),
                            PropertyListValue::serialize(values, PropertyListFormat::binary));
    }
    [[nodiscard]] std::filesystem::path folder() const { return sandbox / "Preferences"; }
    [[nodiscard]] std::filesystem::path file() const { return folder() / (ourDomain + ".plist"); }

    testing::Sandbox sandbox;
    RecordingLog log;
};

class MemoryBacking {
public:
    std::unique_ptr<UserDefaults> open(const std::string& domain = ourDomain) {
        return UserDefaults::inMemory(domain, preferences);
    }
    void storeDomain(const std::string& name, const Dictionary& values) {
        preferences->setDomain(name, values);
    }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
};

template <typename Backing>
class UserDefaultsStores : public ::testing::Test {
protected:
    Backing backing;
};

struct BackingNames {
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, FileBacking> ? "File" : "Memory";
    }
};

using Backings = ::testing::Types<FileBacking, MemoryBacking>;
TYPED_TEST_SUITE(UserDefaultsStores, Backings, BackingNames);

TYPED_TEST(UserDefaultsStores, EveryTypeReadsBackThroughAnotherWriter) {
    const Dictionary values = {
        {"flag", true},
        {"count", -42},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"ratio", 0.25},
        {"name", "Veltrane ✓"},
        {"blob", Data{0x00, 0x01, 0xFF}},
        {"when", referenceDate + 760'000'000'123'457us},
        {"list", Array{"a", 1, Array{}}},
        {"settings", Dictionary{{"nested", Dictionary{{"deep", false}}}}},
        {"", "an empty key"},
    };
    auto writer = this->backing.open();
    for (const auto& [key, value] : values) {
        writer->set(key, value);
    }
    auto reader = this->backing.open();
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reader->objectForKey(key), value) << key;
        EXPECT_EQ(writer->objectForKey(key), value) << key;
    }
    EXPECT_EQ(reader->objectForKey("missing"), std::nullopt);
}

TYPED_TEST(UserDefaultsStores, TwoWritersKeepEachOthersKeys) {
    auto application = this->backing.open();
    auto scan = this->backing.open();
    application->set("windowWidth", 800);
    scan->set("lastScan", referenceDate + 1s);
    application->set("windowHeight", 600);
    scan->set("itemsFound", 12);
    // Each sees the other's writes without being told to look again.
    EXPECT_EQ(application->integerForKey("itemsFound"), 12);
    EXPECT_EQ(scan->integerForKey("windowHeight"), 600);
    auto later = this->backing.open();
    EXPECT_EQ(later->integerForKey("windowWidth"), 800);
    EXPECT_EQ(later->integerForKey("windowHeight"), 600);
    EXPECT_EQ(later->objectForKey("lastScan"), PropertyListValue(referenceDate + 1s));
    EXPECT_EQ(later->integerForKey("itemsFound"), 12);
}

TYPED_TEST(UserDefaultsStores, RemovalIsNotUndoneByTheOtherWriter) {
    auto application = this->backing.open();
    auto scan = this->backing.open();
    application->set("skipped", Array{"a"});
    application->set("kept", true);
    EXPECT_TRUE(scan->arrayForKey("skipped")); // the scan has seen the value
    application->removeObject("skipped");
    scan->set("itemsFound", 3);
    scan->set("kept", false);
    auto later = this->backing.open();
    EXPECT_EQ(later->objectForKey("skipped"), std::nullopt);
    EXPECT_EQ(scan->objectForKey("skipped"), std::nullopt);
    EXPECT_EQ(later->integerForKey("itemsFound"), 3);
    EXPECT_FALSE(later->boolForKey("kept")); // the last writer of a key wins
}

TYPED_TEST(UserDefaultsStores, RegisteredDefaultsAreFallbacksAndNeverStored) {
    auto defaults = this->backing.open();
    defaults->registerDefaults({{"automaticChecks", true}, {"interval", 86400}});
    defaults->registerDefaults({{"interval", 3600}});
    EXPECT_TRUE(defaults->boolForKey("automaticChecks"));
    EXPECT_EQ(defaults->integerForKey("interval"), 3600);
    defaults->set("interval", 60);
    EXPECT_EQ(defaults->integerForKey("interval"), 60);
    defaults->removeObject("interval");
    EXPECT_EQ(defaults->integerForKey("interval"), 3600);
    defaults->set("other", 1);
    auto another = this->backing.open();
    EXPECT_EQ(another->objectForKey("automaticChecks"), std::nullopt);
    EXPECT_EQ(another->objectForKey("interval"), std::nullopt);
    EXPECT_EQ(another->integerForKey("other"), 1);
}

TYPED_TEST(UserDefaultsStores, ChangesAreSignalledByTheObjectThatMadeThem) {
    auto defaults = this->backing.open();
    auto other = this->backing.open();
    std::vector<std::string> changed;
    std::vector<PropertyListValue> seen;
    defaults->didChange().connect([&](const std::string& key) {
        changed.push_back(key);
        // Fired after the change, so the new value is what a handler reads.
        seen.push_back(defaults->objectForKey(key).value_or("absent"));
    });
    defaults->set("a", 1);
    defaults->removeObject("a");
    other->set("b", 2);
    EXPECT_EQ(changed, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(seen, (std::vector<PropertyListValue>{1, "absent"}));
}

TYPED_TEST(UserDefaultsStores, OtherDomainsAreReadOnly) {
    this->backing.storeDomain("com.other.app",
                              {{"EnableAutomaticChecks", "YES"}, {"ScheduledCheckInterval", 3600}});
    auto defaults = this->backing.open();
    const auto other = defaults->openDomain("com.other.app");
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(other.boolForKey("EnableAutomaticChecks"));
    EXPECT_EQ(other.integerForKey("ScheduledCheckInterval"), 3600);
    EXPECT_EQ(defaults->objectForKey("EnableAutomaticChecks"), std::nullopt);
    const auto missing = defaults->openDomain("com.missing.app");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.objectForKey("anything"), std::nullopt);
    // Names that would reach outside the preferences folder, or hide a file, are refused.
    for (const auto& name :
         std::vector<std::string>{"", ".hidden", "../escape", "a/b", std::string("a\0b", 3)}) {
        EXPECT_THROW((void)defaults->openDomain(name), UserDefaultsError) << name;
        EXPECT_THROW((void)this->backing.open(name), UserDefaultsError) << name;
    }
}

TYPED_TEST(UserDefaultsStores, ConcurrentWritersLoseNoKey) {
    constexpr int keysPerWriter = 20;
    auto first = this->backing.open();
    auto second = this->backing.open();
    const auto writeKeys = [&](UserDefaults& defaults, const std::string& prefix) {
        for (int i = 0; i < keysPerWriter; ++i) {
            defaults.set(prefix + std::to_string(i), i);
        }
    };
    std::thread a([&] { writeKeys(*first, "first"); });
    std::thread b([&] { writeKeys(*second, "second"); });
    a.join();
    b.join();
    auto later = this->backing.open();
    for (int i = 0; i < keysPerWriter; ++i) {
        EXPECT_EQ(later->objectForKey("first" + std::to_string(i)), PropertyListValue(i));
        EXPECT_EQ(later->objectForKey("second" + std::to_string(i)), PropertyListValue(i));
    }
}

TYPED_TEST(UserDefaultsStores, RefusesWhatCannotBeStoredBeforeChangingAnything) {
    auto defaults = this->backing.open();
    EXPECT_THROW(defaults->set("text", "\xFF"), PropertyListError);
    EXPECT_THROW(defaults->set(std::string("a\0b", 3), 1), PropertyListError);
    EXPECT_EQ(defaults->objectForKey("text"), std::nullopt);
    defaults->set("fine", 1);
    EXPECT_EQ(this->backing.open()->integerForKey("fine"), 1);
}

// -------------------------------------------------------------------------------------------------

TEST(UserDefaultsCoercion, ScalarGettersFollowThePlatformRules) {
    struct Case {
        std::string name;
        std::optional<PropertyListValue> value;
        bool boolean;
        std::int64_t integer;
        double real;
        std::optional<std::string> text;
    };
    const auto largest = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false, 0, 0, std::nullopt},
        {"true", true, true, 1, 1, "1"},
        {"false", false, false, 0, 0, "0"},
        {"integer", 12, true, 12, 12, "12"},
        {"zero", 0, false, 0, 0, "0"},
        {"negative", -3, true, -3, -3, "-3"},
        {"real", 2.75, true, 2, 2.75, "2.75"},
        {"negative real", -2.75, true, -2, -2.75, "-2.75"},
        {"whole real", 3.0, true, 3, 3, "3"},
        {"small real", 0.1, true, 0, 0.1, "0.1"},
        {"huge real", 1e300, true, largest, 1e300, "1e+300"},
        {"YES", "YES", true, 0, 0, "YES"},
        {"yes", "yes", true, 0, 0, "yes"},
        {"TRUE", "TRUE", true, 0, 0, "TRUE"},
        {"no", "no", false, 0, 0, "no"},
        {"text 1", "1", true, 1, 1, "1"},
        {"text 0", "0", false, 0, 0, "0"},
        {"leading integer", " 12abc", true, 12, 12, " 12abc"},
        {"signed", "-7", true, -7, -7, "-7"},
        {"text real", "2.5", true, 2, 2.5, "2.5"},
        {"text fraction", "0.5", false, 0, 0.5, "0.5"},
        {"words", "abc", false, 0, 0, "abc"},
        {"overflowing text", "99999999999999999999", true, largest, 1e20, "99999999999999999999"},
        {"data", Data{1}, false, 0, 0, std::nullopt},
        {"date", referenceDate, false, 0, 0, std::nullopt},
        {"array", Array{1}, false, 0, 0, std::nullopt},
        {"dictionary", Dictionary{{"a", 1}}, false, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::inMemory();
        if (c.value) {
            defaults->set("k", *c.value);
        }
        EXPECT_EQ(defaults->boolForKey("k"), c.boolean) << c.name;
        EXPECT_EQ(defaults->integerForKey("k"), c.integer) << c.name;
        EXPECT_EQ(defaults->doubleForKey("k"), c.real) << c.name;
        EXPECT_EQ(defaults->stringForKey("k"), c.text) << c.name;
    }
}

TEST(UserDefaultsCoercion, ContainerGettersTakeOnlyTheirType) {
    auto defaults = UserDefaults::inMemory();
    defaults->set("names", Array{"a", "b"});
    defaults->set("mixed", Array{"a", 1});
    defaults->set("none", Array{});
    defaults->set("text", "a");
    defaults->set("blob", Data{1, 2});
    defaults->set("table", Dictionary{{"a", 1}});
    EXPECT_EQ(defaults->stringArrayForKey("names"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults->stringArrayForKey("mixed"), std::nullopt);
    EXPECT_EQ(defaults->arrayForKey("mixed"), (Array{"a", 1}));
    EXPECT_EQ(defaults->stringArrayForKey("none"), std::vector<std::string>{});
    EXPECT_EQ(defaults->stringArrayForKey("text"), std::nullopt);
    EXPECT_EQ(defaults->arrayForKey("text"), std::nullopt);
    EXPECT_EQ(defaults->dataForKey("blob"), (Data{1, 2}));
    EXPECT_EQ(defaults->dataForKey("text"), std::nullopt);
    EXPECT_EQ(defaults->dictionaryForKey("table"), (Dictionary{{"a", 1}}));
    EXPECT_EQ(defaults->dictionaryForKey("names"), std::nullopt);
}

// -------------------------------------------------------------------------------------------------

TEST(FileUserDefaults, StoresABinaryPropertyListOnlyTheUserCanRead) {
    FileBacking backing;
    auto defaults = backing.open();
    defaults->registerDefaults({{"registered", true}});
    defaults->set("stored", 1);
    const auto bytes = readFileBounded(backing.file(), 1 << 20);
    EXPECT_EQ(stringFromData(Data(bytes.begin(), bytes.begin() + 8)), "bplist00");
    EXPECT_EQ(PropertyListValue::parse(bytes), PropertyListValue(Dictionary{{"stored", 1}}));
    struct stat info {};
    ASSERT_EQ(::stat(backing.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FileUserDefaults, UnreadableFileReadsAsEmptyAndIsKeptOnTheNextWrite) {
    const auto truncated = PropertyListValue::serialize(Dictionary{{"a", 1}, {"b", "two"}},
                                                        PropertyListFormat::binary);
    const std::vector<std::pair<std::string, Data>> damaged = {
        {"garbage", dataFromString("not a property list")},
        {"truncated", Data(truncated.begin(), truncated.end() - 5)},
        {"array root", PropertyListValue::serialize(Array{1}, PropertyListFormat::xml)},
    };
    for (const auto& [name, bytes] : damaged) {
        FileBacking backing;
        std::filesystem::create_directories(backing.folder());
        writeFileAtomically(backing.file(), bytes);
        auto defaults = backing.open();
        EXPECT_EQ(defaults->objectForKey("a"), std::nullopt) << name;
        EXPECT_EQ(defaults->objectForKey("a"), std::nullopt) << name;
        EXPECT_EQ(backing.log.entries().size(), 1u) << name << ": reported once";

        defaults->set("fresh", 1);
        const auto kept = backing.folder() / (ourDomain + ".plist.corrupt");
        EXPECT_EQ(readFileBounded(kept, 1 << 20), bytes) << name;
        EXPECT_EQ(readPropertyListFile(backing.file(), 1 << 20),
                  PropertyListValue(Dictionary{{"fresh", 1}}))
            << name;
        EXPECT_EQ(backing.open()->integerForKey("fresh"), 1) << name;
    }
}

TEST(FileUserDefaults, FailedWriteIsKeptAndStoredLater) {
    FileBacking backing;
    // A file where the preferences folder belongs makes every write fail.
    backing.sandbox.writeFile("Preferences", "in the way");
    auto defaults = backing.open();
    EXPECT_NO_THROW(defaults->set("k", 5));
    EXPECT_EQ(defaults->integerForKey("k"), 5);
    EXPECT_FALSE(defaults->synchronize());
    ASSERT_FALSE(backing.log.entries().empty());
    EXPECT_EQ(backing.log.entries().back().level, LogLevel::error);

    std::filesystem::remove(backing.folder());
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(backing.open()->integerForKey("k"), 5);
}

} // namespace
} // namespace veltrane
