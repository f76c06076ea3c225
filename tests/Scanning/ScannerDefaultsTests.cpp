#include <gtest/gtest.h>

#include "Veltrane/Scanning/ScannerDefaults.h"

#include "tests/support/LogCapture.h"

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

TEST(ScannerDefaults, RecorderWritingToSinkKeepsLevelCategoryAndMessage) {
    testing::LogCapture capture;
    const auto recorder = debugEventRecorderWritingTo(capture);
    recorder(VeltraneDebugLogLevel::warning, "scan-root", "Root skipped.");
    recorder(VeltraneDebugLogLevel::error, "scan-inventory", "Broken.");
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0], (LogEntry{"scan-root", LogLevel::warning, "Root skipped."}));
    EXPECT_EQ(entries[1], (LogEntry{"scan-inventory", LogLevel::error, "Broken."}));
}

} // namespace
} // namespace veltrane
