#include <gtest/gtest.h>

#include "Veltrane/Scanning/ScannerDefaults.h"
#include "Veltrane/Services/DebugLogWriter.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

TEST(ScannerDefaults, AuxiliaryBundlesMatchInAnyLetterCase) {
    EXPECT_TRUE(isAuxiliaryBundleIdentifier("org.python.IDLE"));
    EXPECT_TRUE(isAuxiliaryBundleIdentifier("COM.SAMSUNG.UNINSTALL"));
    EXPECT_FALSE(isAuxiliaryBundleIdentifier("org.python.idle.extra"));
    EXPECT_EQ(auxiliaryBundleIdentifiers().size(), 9U);
}

TEST(ScannerDefaults, HostComponentRulesNeedIdentifierAndLocation) {
    struct Case {
        std::string_view identifier;
        std::string_view path;
        bool expected;
    };
    const Case cases[] = {
        {"com.adobe.AfterEffectsRenderEngineBeta",
         "/Applications/Adobe After Effects 2025/Render.app", true},
        {"com.adobe.aftereffectsrenderenginebeta", "/Applications/Render.app", false},
        {"com.adobe.ACCMAC", "/Library/Adobe Sync/CoreSync/Core Sync.app", true},
        // Each service has its own suffix.
        {"com.adobe.accmac",
         "/Applications/Adobe Creative Cloud Experience/CCXProcess/CCXProcess.app", false},
        {"com.apple.scripteditor.id.web-gallery",
         "/Applications/Adobe Illustrator 2025/Scripting.localized/Sample "
         "Scripts.localized/Web Gallery.app",
         true},
        {"com.apple.scripteditor.id.web-gallery",
         "/Applications/Adobe Illustrator 2025/Web Gallery.app", false},
        {"net.maxon.python", "/Applications/Maxon Cinema 4D 2025/python.app", true},
        {"net.maxon.cinema4d", "/Applications/Maxon Cinema 4D 2025/Cinema 4D.app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isHostComponentBundle(c.identifier, c.path), c.expected)
            << c.identifier << " " << c.path;
    }
}

TEST(ScannerDefaults, ProviderIdentifiersNameTypeAndSuffix) {
    EXPECT_EQ(tauriUpdateProviderIdentifier(), "Veltrane.TauriUpdateProvider:Tauri Updater");
    EXPECT_EQ(electronUpdateProviderIdentifier(),
              "Veltrane.ElectronUpdateProvider:Electron Updater");
    EXPECT_EQ(blackmagicUpdateProviderIdentifier(),
              "Veltrane.BlackmagicUpdateProvider:Blackmagic Updates");
    const auto libreWolf =
        reviewedHomebrewIdentityProviderIdentifier(ReviewedHomebrewIdentityApplication::libreWolf);
    const auto androidStudio = reviewedHomebrewIdentityProviderIdentifier(
        ReviewedHomebrewIdentityApplication::androidStudio);
    EXPECT_EQ(libreWolf,
              "Veltrane.ReviewedHomebrewIdentityCatalogProvider:LibreWolf Homebrew Identity");
    EXPECT_EQ(androidStudio,
              "Veltrane.ReviewedHomebrewIdentityCatalogProvider:Android Studio Homebrew Identity");
}

TEST(ScannerDefaults, ScanDebugLogStampsWithItsClockAndKeepsQuietUnderATestHarness) {
    testing::Sandbox sandbox;
    TestClock writerClock(fromUnixSeconds(1'700'000'000));
    TestClock scanClock(fromUnixSeconds(1'767'323'045));
    VeltraneDebugLogWriter writer(sandbox / "Logs", DebugModeState(true), writerClock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane", "development", "15.0.0"));

    ScanDebugLog underTest(writer, true, scanClock);
    underTest.write(LogEntry{"scan-root", LogLevel::warning, "Dropped under a test harness."});
    ScanDebugLog log(writer, false, scanClock);
    log.write(LogEntry{"scan-root", LogLevel::warning, "Root skipped."});
    log.write(LogEntry{"scan-inventory", LogLevel::debug, "Details."});

    auto entries = writer.currentDebugLogSnapshot(1000).entries;
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].category, "lifecycle"); // The session's first line.
    EXPECT_EQ(entries[1].level, VeltraneDebugLogLevel::warning);
    EXPECT_EQ(entries[1].category, "scan-root");
    EXPECT_EQ(entries[1].message, "Root skipped.");
    EXPECT_EQ(entries[1].recordedAt, debugLogTimeText(scanClock.now()));
    EXPECT_EQ(entries[2].level, VeltraneDebugLogLevel::info);
}

} // namespace
} // namespace veltrane
