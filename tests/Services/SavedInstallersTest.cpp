#include "Veltrane/Services/SavedInstallers.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Platform/UserLibrary.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
namespace texts = installer_retention_text;

class SavedInstallersTest : public ::testing::Test {
protected:
    testing::Sandbox sandbox;
    TemporaryUserLibrary library{sandbox / "Library"};
    InstallerArchiveRetention retention{library};
    fs::path downloads = sandbox.makeDirectory("Downloads");
    fs::path savedFolder =
        sandbox / "Library" / "Application Support" / "Veltrane" / "Saved Installers";

    URL download(const std::string& name, const std::string& contents = "installer") {
        return URL::fileURL(sandbox.writeFile(fs::path("Downloads") / name, contents), false);
    }

    static std::string contentsOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    bool leftTemporaryFiles(const fs::path& folder) const {
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.path().filename().string().starts_with(".veltrane-installer-")) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SavedInstallersTest, KeepsInTheFallbackFolderAndNeverOverwrites) {
    const auto first = retention.keepInstaller(download("App.dmg", "one"), std::nullopt);
    EXPECT_EQ(first.detail, texts::savedToFallbackFolder);
    ASSERT_TRUE(first.fileURL.has_value());
    EXPECT_EQ(first.fileURL->fileSystemPath(), savedFolder / "App.dmg");

    const auto second = retention.keepInstaller(download("App.dmg", "two"), std::nullopt);
    EXPECT_EQ(second.fileURL->fileSystemPath(), savedFolder / "App 2.dmg");
    EXPECT_EQ(contentsOf(savedFolder / "App.dmg"), "one");
    EXPECT_EQ(contentsOf(savedFolder / "App 2.dmg"), "two");

    // A saved App.zip also takes the name App.dmg.
    std::ofstream(savedFolder / "Tool.zip").close();
    EXPECT_EQ(retention.keepInstaller(download("Tool.dmg"), std::nullopt).fileURL->fileSystemPath(),
              savedFolder / "Tool 2.dmg");
    EXPECT_FALSE(leftTemporaryFiles(savedFolder));
    EXPECT_TRUE(fs::exists(downloads / "App.dmg")); // the download stays where it was
}

TEST_F(SavedInstallersTest, UsesTheChosenFolderOrExplainsWhyNot) {
    const fs::path chosen = sandbox.makeDirectory("Chosen");
    const auto saved = retention.keepInstaller(download("App.pkg"), URL::fileURL(chosen, true));
    EXPECT_EQ(saved.detail, texts::savedToChosenFolder);
    EXPECT_EQ(saved.fileURL->fileSystemPath(), chosen / "App.pkg");

    // A chosen folder that is the download's own folder: nothing is copied.
    const URL original = download("Same.zip");
    const auto same = retention.keepInstaller(original, URL::fileURL(downloads, true));
    EXPECT_EQ(same.fileURL, original);
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 2);

    // A chosen "folder" that cannot take the copy: the fallback folder does.
    const fs::path notAFolder = sandbox.writeFile("plain-file", "x");
    const auto fallback =
        retention.keepInstaller(download("Other.dmg"), URL::fileURL(notAFolder, true));
    EXPECT_TRUE(fallback.detail.starts_with("Could not save the installer to " +
                                            notAFolder.string() + ": "))
        << fallback.detail;
    EXPECT_TRUE(fallback.detail.ends_with(texts::fallbackAfterFailure)) << fallback.detail;
    EXPECT_EQ(fallback.fileURL->fileSystemPath(), savedFolder / "Other.dmg");
}

TEST_F(SavedInstallersTest, RefusesLinksAndFoldersAndPointsToTheDownloadWhenItExists) {
    const URL target = download("Real.dmg");
    fs::create_symlink(target.fileSystemPath(), downloads / "Link.dmg");
    const URL link = URL::fileURL(downloads / "Link.dmg", false);
    const auto linked = retention.keepInstaller(link, std::nullopt);
    EXPECT_TRUE(linked.detail.starts_with("Could not archive the installer: ")) << linked.detail;
    EXPECT_TRUE(linked.detail.ends_with(texts::originalStillAvailable));
    EXPECT_EQ(linked.fileURL, link);

    const URL folder = URL::fileURL(sandbox.makeDirectory("Downloads/Bundle.app"), true);
    EXPECT_EQ(retention.keepInstaller(folder, std::nullopt).fileURL, folder);
    EXPECT_THROW(
        (void)InstallerArchiveRetention::copyInstaller(folder, URL::fileURL(downloads, true)),
        FileOperationError);

    // Removed before the call, and the chosen folder fails too: no URL, both failures told.
    const URL gone = URL::fileURL(downloads / "Gone.dmg", false);
    const fs::path notAFolder = sandbox.writeFile("plain-file", "x");
    const auto missing = retention.keepInstaller(gone, URL::fileURL(notAFolder, true));
    EXPECT_EQ(missing.fileURL, std::nullopt);
    EXPECT_TRUE(missing.detail.starts_with("Could not save the installer to ")) << missing.detail;
    EXPECT_NE(missing.detail.find(" Could not archive the installer: "), std::string::npos);
    EXPECT_FALSE(missing.detail.ends_with(texts::originalStillAvailable));
}

TEST_F(SavedInstallersTest, FallbackDirectoryHonoursTheOverride) {
    EXPECT_EQ(retention.fallbackDirectory().fileSystemPath(), savedFolder);
    const fs::path other = sandbox / "Elsewhere";
    InstallerArchiveRetention overridden(library, URL::fileURL(other, true));
    const auto saved = overridden.keepInstaller(download("App.dmg"), std::nullopt);
    EXPECT_EQ(saved.fileURL->fileSystemPath(), other / "App.dmg");
}

} // namespace
} // namespace veltrane
