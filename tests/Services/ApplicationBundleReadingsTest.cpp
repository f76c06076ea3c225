#include "Veltrane/Vendors/ApplicationBundleReadings.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/BundleFixtures.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(ApplicationBundleReadings, HelperNoteForStoppedApplicationsWithPrivilegedHelpers) {
    const testing::Sandbox sandbox;
    const fs::path root = fs::canonical(sandbox.path());
    const auto itemAt = [&](const char* name, PropertyListValue::Dictionary info, bool running) {
        testing::writeInfoPlist(sandbox, fs::path(name) / "Contents/Info.plist", info);
        return testing::makeTestItem([&](AppInventoryItem& item) {
            item.name = "Helper Tool";
            item.path = (root / name).string();
            item.isRunning = running;
        });
    };
    const PropertyListValue::Dictionary helpers{
        {"SMPrivilegedExecutables",
         PropertyListValue::Dictionary{{"com.example.helper", "anchor apple generic"}}}};
    EXPECT_EQ(privilegedHelperRestartNote(itemAt("Stopped.app", helpers, false)),
              "Open Helper Tool when convenient so it can check and restart its helper if needed.");
    EXPECT_EQ(privilegedHelperRestartNote(itemAt("Running.app", helpers, true)), std::nullopt);
    EXPECT_EQ(
        privilegedHelperRestartNote(itemAt(
            "Empty.app", {{"SMPrivilegedExecutables", PropertyListValue::Dictionary{}}}, false)),
        std::nullopt);
    EXPECT_EQ(
        privilegedHelperRestartNote(itemAt(
            "Number.app",
            {{"SMPrivilegedExecutables", PropertyListValue::Dictionary{{"a", "x"}, {"b", 1}}}},
            false)),
        std::nullopt);
    EXPECT_EQ(privilegedHelperRestartNote(itemAt("None.app", {}, false)), std::nullopt);
}

class PageEditVersionTest : public ::testing::Test {
protected:
    PageEditVersionTest() { root = fs::canonical(sandbox.path()); }

    std::optional<std::string> readWith(const std::string& executable,
                                        std::optional<std::string> team = "PAGEDIT123") {
        sandbox.writeFile("PageEdit.app/Contents/MacOS/PageEdit", executable);
        return readPageEditVersion(testing::folderURL(root / "PageEdit.app"), info, team,
                                   recognition);
    }
    std::string marker() const { return recognition.versionMarker(); }

    testing::Sandbox sandbox;
    fs::path root;
    const PageEditRecognition recognition{"PAGEDIT123", "example-org.net"};
    const PropertyListValue::Dictionary info{{"CFBundleIdentifier", "com.sigil-ebook.PageEdit.app"},
                                             {"CFBundleExecutable", "PageEdit"}};
};

TEST_F(PageEditVersionTest, VersionFollowsEveryMarkerAlike) {
    EXPECT_EQ(marker().size(), 38U);
    const std::string one = "head"s + marker() + "2.3.1"s + '\0' + "tail";
    EXPECT_EQ(readWith(one), "2.3.1");
    EXPECT_EQ(readWith(one + one), "2.3.1");
    EXPECT_EQ(readWith(one + marker() + "2.4.0"s + '\0'), std::nullopt);
    EXPECT_EQ(readWith("x"s + marker() + "2.3.1-beta"s + '\0'), std::nullopt);
    EXPECT_EQ(readWith("x"s + marker() + std::string(32, '1') + '\0'), std::nullopt);
    EXPECT_EQ(readWith("no marker here"), std::nullopt);
}

TEST_F(PageEditVersionTest, OnlyThePublishersCopyInsideItsBundleIsRead) {
    const std::string executable = marker() + "2.3.1"s + '\0';
    EXPECT_EQ(readWith(executable, "OTHER12345"), std::nullopt);
    EXPECT_EQ(readWith(executable, std::nullopt), std::nullopt);
    EXPECT_EQ(readPageEditVersion(testing::folderURL(root / "PageEdit.app"), info, "PAGEDIT123"),
              std::nullopt)
        << "no recognition values configured";

    sandbox.writeFile("elsewhere/PageEdit", executable);
    fs::remove(root / "PageEdit.app/Contents/MacOS/PageEdit");
    fs::create_symlink(root / "elsewhere/PageEdit", root / "PageEdit.app/Contents/MacOS/PageEdit");
    EXPECT_EQ(readPageEditVersion(testing::folderURL(root / "PageEdit.app"), info, "PAGEDIT123",
                                  recognition),
              std::nullopt);
}

TEST(ApplicationBundleReadings, RGuiVersionIsCutFromTheShortVersion) {
    const auto info = [](const char* shortVersion) {
        return PropertyListValue::Dictionary{{"CFBundleIdentifier", "org.R-project.R"},
                                             {"CFBundleExecutable", "R"},
                                             {"CFBundleShortVersionString", shortVersion}};
    };
    EXPECT_EQ(readRGuiVersion(info("R 4.4.1 GUI 1.80 Big Sur ARM build")), "4.4.1");
    EXPECT_EQ(readRGuiVersion(info("4.4.1 GUI 1.80")), std::nullopt);
    EXPECT_EQ(readRGuiVersion(info("R 4.4.1 (GUI 1.80)")), std::nullopt);
    auto other = info("R 4.4.1 GUI 1.80");
    other["CFBundleExecutable"] = "Rscript";
    EXPECT_EQ(readRGuiVersion(other), std::nullopt);
}

} // namespace
} // namespace veltrane
