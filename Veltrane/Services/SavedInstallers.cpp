#include "Veltrane/Services/SavedInstallers.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "Veltrane/Services/DownloadDestination.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace fs = std::filesystem;
namespace texts = installer_retention_text;

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

fs::path resolvedFolder(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path.lexically_normal(), error);
    return error ? path.lexically_normal() : resolved;
}

} // namespace

InstallerArchiveRetention::InstallerArchiveRetention(const UserLibrary& library,
                                                     std::optional<URL> fallbackDirectoryURL)
    : library_(library)
    , fallbackDirectoryURL_(std::move(fallbackDirectoryURL)) {}

URL InstallerArchiveRetention::fallbackDirectory() const {
    if (fallbackDirectoryURL_) {
        return *fallbackDirectoryURL_;
    }
    const fs::path support = library_.applicationSupport();
    std::error_code error;
    fs::create_directories(support, error);
    if (error || !fs::is_directory(support)) {
        throw FileOperationError(FileOperationError::Code::fileWriteFailed, support,
                                 error ? error : std::make_error_code(std::errc::not_a_directory));
    }
    return URL::fileURL(support / productFolderName / savedInstallersFolderName, true);
}

void InstallerArchiveRetention::removeItemIgnoringErrors(const URL& fileURL) {
    std::error_code ignored;
    fs::remove(fileURL.fileSystemPath(), ignored);
}

URL InstallerArchiveRetention::copyInstaller(const URL& installerURL, const URL& folderURL) {
    using Code = FileOperationError::Code;
    const fs::path source = installerURL.fileSystemPath();
    if (!installerURL.isFileURL()) {
        throw FileOperationError(Code::fileReadUnsupportedScheme, source);
    }
    struct stat sourceStatus {};
    if (::lstat(source.c_str(), &sourceStatus) != 0) {
        throw FileOperationError(Code::fileReadFailed, source, lastError());
    }
    if (!S_ISREG(sourceStatus.st_mode) || !folderURL.isFileURL()) {
        throw FileOperationError(Code::fileReadUnsupportedScheme, source);
    }
    const fs::path folder = folderURL.fileSystemPath();
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) {
        throw FileOperationError(Code::fileReadFailed, folder, lastError());
    }
    if (!S_ISDIR(folderStatus.st_mode)) {
        throw FileOperationError(Code::fileReadUnsupportedScheme, folder);
    }
    if (resolvedFolder(source.parent_path()) == resolvedFolder(folder)) {
        return installerURL;
    }

    const fs::path temporary =
        folder / (std::string(temporaryNamePrefix) + UUID::random().uuidString());
    const URL temporaryURL = URL::fileURL(temporary, false);
    std::error_code error;
    if (!fs::copy_file(source, temporary, fs::copy_options::none, error) || error) {
        removeItemIgnoringErrors(temporaryURL);
        throw FileOperationError(Code::fileWriteFailed, temporary, error);
    }
    URL destination = temporaryURL;
    try {
        destination = uniqueDownloadDestinationURL(folderURL, installerURL.lastPathComponent(), {});
    } catch (...) {
        removeItemIgnoringErrors(temporaryURL);
        throw;
    }
    // Never replaces a file that appeared under the chosen name since it was found free.
    const fs::path target = destination.fileSystemPath();
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const std::error_code cause = lastError();
        removeItemIgnoringErrors(temporaryURL);
        throw FileOperationError(Code::fileWriteFailed, target, cause);
    }
    removeItemIgnoringErrors(temporaryURL);
    return destination;
}

InstallerArchiveRetentionResult
InstallerArchiveRetention::keepInstaller(const URL& installerURL,
                                         const std::optional<URL>& chosenFolderURL) {
    const std::lock_guard lock(mutex_);
    std::optional<std::string> chosenFailure;
    if (chosenFolderURL) {
        try {
            return {copyInstaller(installerURL, *chosenFolderURL),
                    std::string(texts::savedToChosenFolder)};
        } catch (const std::exception& error) {
            chosenFailure = "Could not save the installer to " +
                            chosenFolderURL->fileSystemPath().string() + ": " + error.what();
        }
    }
    try {
        const URL fallback = fallbackDirectory();
        std::error_code error;
        fs::create_directories(fallback.fileSystemPath(), error);
        if (error) {
            throw FileOperationError(FileOperationError::Code::fileWriteFailed,
                                     fallback.fileSystemPath(), error);
        }
        const URL copy = copyInstaller(installerURL, fallback);
        if (chosenFailure) {
            return {copy, *chosenFailure + std::string(texts::fallbackAfterFailure)};
        }
        return {copy, std::string(texts::savedToFallbackFolder)};
    } catch (const std::exception& error) {
        std::error_code ignored;
        const bool downloadExists =
            installerURL.isFileURL() && fs::exists(installerURL.fileSystemPath(), ignored);
        std::string detail;
        if (chosenFailure) {
            detail = *chosenFailure + " ";
        }
        detail += std::string("Could not archive the installer: ") + error.what();
        if (downloadExists) {
            detail += " " + std::string(texts::originalStillAvailable);
        }
        return {downloadExists ? std::optional<URL>(installerURL) : std::nullopt, detail};
    }
}

} // namespace veltrane
