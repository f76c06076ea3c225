#include "Veltrane/Services/DownloadDestination.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

std::string sentence(FileOperationError::Code code, const fs::path& path,
                     const std::error_code& cause) {
    const std::string name = path.filename().string();
    std::string text;
    switch (code) {
    case FileOperationError::Code::fileReadUnsupportedScheme:
        return "The file couldn\u2019t be opened because the specified URL type isn\u2019t "
               "supported.";
    case FileOperationError::Code::fileReadFailed:
        text = "The file \u201C" + name + "\u201D couldn\u2019t be opened.";
        break;
    case FileOperationError::Code::fileWriteFailed:
        text = "The file \u201C" + name + "\u201D couldn\u2019t be saved.";
        break;
    }
    if (cause) {
        text += " " + cause.message() + ".";
    }
    return text;
}

// Line breaks and control characters (categories Cc and Cf) become "-", as do "/" and ":".
bool becomesDash(UChar32 c) {
    if (c == '/' || c == ':' || c == 0x2028 || c == 0x2029) {
        return true;
    }
    const auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Extension after the last "." of a name; empty when the dot leads or ends the name.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return {name, ""};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool isInstallerExtension(std::string_view lowercasedExtension) {
    return std::find(std::begin(installerExtensions), std::end(installerExtensions),
                     lowercasedExtension) != std::end(installerExtensions);
}

bool occupied(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::string reservationKey(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path.lexically_normal(), error);
    if (error) {
        resolved = path.lexically_normal();
    }
    return text::lowercased(resolved.string());
}

} // namespace

FileOperationError::FileOperationError(Code code, fs::path path, std::error_code cause)
    : Error(sentence(code, path, cause))
    , code_(code)
    , path_(std::move(path))
    , cause_(cause) {}

std::string FileOperationError::debugDescription() const {
    return "FileOperationError(" + std::to_string(static_cast<int>(code_)) + ", " + path_.string() +
           (cause_ ? ", " + cause_.message() : std::string()) + ")";
}

std::string cleanedDownloadFileName(std::string_view fileName) {
    const std::string source = text::repairedUTF8(fileName);
    std::string replaced;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source.data());
    const auto length = static_cast<int32_t>(source.size());
    for (int32_t offset = 0; offset < length;) {
        const int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (becomesDash(c)) {
            replaced += '-';
        } else {
            replaced.append(source, static_cast<std::size_t>(start),
                            static_cast<std::size_t>(offset - start));
        }
    }
    std::string cleaned = text::trimmed(replaced);
    if (cleaned.empty() || cleaned == "." || cleaned == "..") {
        return "update";
    }
    return cleaned;
}

URL uniqueDownloadDestinationURL(const URL& folder, std::string_view fileName,
                                 const std::set<std::string>& reservedPaths) {
    const fs::path folderPath = folder.fileSystemPath();
    std::error_code error;
    fs::create_directories(folderPath, error);
    if (error || !fs::is_directory(folderPath)) {
        throw FileOperationError(FileOperationError::Code::fileWriteFailed, folderPath,
                                 error ? error : std::make_error_code(std::errc::not_a_directory));
    }

    std::set<std::string> reserved;
    for (const auto& path : reservedPaths) {
        reserved.insert(reservationKey(path));
    }
    const std::string cleaned = cleanedDownloadFileName(fileName);
    const auto [base, extension] = splitExtension(cleaned);

    const auto isTaken = [&](const std::string& candidate) {
        const auto [candidateBase, candidateExtension] = splitExtension(candidate);
        std::vector<std::string> variants;
        if (isInstallerExtension(text::lowercased(candidateExtension))) {
            variants.push_back(candidate);
            for (const auto installer : installerExtensions) {
                variants.push_back(candidateBase + "." + std::string(installer));
            }
        } else {
            variants.push_back(candidate);
            for (const auto installer : installerExtensions) {
                variants.push_back(candidate + "." + std::string(installer));
            }
        }
        return std::any_of(variants.begin(), variants.end(),
                           [&](const std::string& name) { return occupied(folderPath / name); }) ||
               reserved.contains(reservationKey(folderPath / candidate));
    };

    if (!isTaken(cleaned)) {
        return URL::fileURL(folderPath / cleaned, false);
    }
    for (int number = 2; number <= 999; ++number) {
        const std::string candidate = base + " " + std::to_string(number) +
                                      (extension.empty() ? std::string() : "." + extension);
        if (!isTaken(candidate)) {
            return URL::fileURL(folderPath / candidate, false);
        }
    }
    return URL::fileURL(folderPath / (UUID::random().uuidString() + "-" + cleaned), false);
}

} // namespace veltrane
