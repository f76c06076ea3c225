#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Services/DownloadDestination.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Where a kept installer lies (none when nothing can be pointed to) and the text for the user.
struct InstallerArchiveRetentionResult {
    std::optional<URL> fileURL;
    std::string detail;

    bool operator==(const InstallerArchiveRetentionResult&) const = default;
};

namespace installer_retention_text {
inline constexpr std::string_view savedToChosenFolder =
    "Installer saved. Use Reveal in Finder in Recent Activity to find it.";
inline constexpr std::string_view savedToFallbackFolder =
    "Installer saved in Veltrane's Saved Installers folder. Use Reveal in Finder in Recent "
    "Activity.";
inline constexpr std::string_view fallbackAfterFailure =
    " The installer is saved in Veltrane's Saved Installers folder instead. Use Reveal in Finder "
    "in Recent Activity.";
inline constexpr std::string_view originalStillAvailable =
    "The original download is still available through Reveal in Finder in Recent Activity.";
} // namespace installer_retention_text

// Keeps a downloaded installer when the user asks for it: copies it into the chosen folder or,
// when there is none or that copy fails, into Veltrane's "Saved Installers" folder under the
// user's Application Support folder, never overwriting a saved installer. Calls run one at a
// time. The application makes one instance with the real user library; tests make their own.
class InstallerArchiveRetention {
public:
    static constexpr std::string_view productFolderName = "Veltrane";
    static constexpr std::string_view savedInstallersFolderName = "Saved Installers";
    static constexpr std::string_view temporaryNamePrefix = ".veltrane-installer-";

    explicit InstallerArchiveRetention(const UserLibrary& library,
                                       std::optional<URL> fallbackDirectoryURL = std::nullopt);

    // Never throws: every failure ends up in the result's text.
    [[nodiscard]] InstallerArchiveRetentionResult
    keepInstaller(const URL& installerURL, const std::optional<URL>& chosenFolderURL);

    // The override when set, else Application Support/Veltrane/Saved Installers. Creates the
    // Application Support folder when missing; throws when it cannot.
    [[nodiscard]] URL fallbackDirectory() const;

    // Copies a regular file (not a symbolic link) into a folder under a free name and returns the
    // copy's URL; returns the installer's own URL when it already lies in that folder. Throws
    // FileOperationError on any failure and leaves no temporary file behind.
    [[nodiscard]] static URL copyInstaller(const URL& installerURL, const URL& folderURL);

    static void removeItemIgnoringErrors(const URL& fileURL);

private:
    const UserLibrary& library_;
    std::optional<URL> fallbackDirectoryURL_;
    std::mutex mutex_;
};

} // namespace veltrane
