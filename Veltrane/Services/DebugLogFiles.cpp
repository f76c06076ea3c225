#include "Veltrane/Services/DebugLogFiles.h"

#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/FileIO.h"

namespace veltrane {

std::string productFolderName(const std::optional<std::string>& bundleIdentifier) {
    return bundleIdentifier == stagingBundleIdentifier ? "Veltrane Staging" : "Veltrane";
}

std::filesystem::path debugLogRootURL(const UserLibrary& library, const MainBundle& bundle) {
    return library.logs() / productFolderName(bundle.bundleIdentifier());
}

std::optional<Data> readLogFileData(const std::filesystem::path& file) {
    try {
        return readFileBounded(file, maximumDebugLogFileSize);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeDebugLogDocument(const VeltraneDebugLogDocument& document,
                           const std::filesystem::path& file) {
    writeFileAtomically(file, encodeToString(document, debugLogFileCodingOptions()));
}

std::optional<VeltraneDebugLogDocument> decodeDebugLogDocument(const std::optional<Data>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return decodeFromData<VeltraneDebugLogDocument>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<VeltraneDebugLogDocument> loadDebugLogDocument(const std::filesystem::path& file) {
    auto document = decodeDebugLogDocument(readLogFileData(file));
    if (!document) {
        return std::nullopt;
    }
    for (auto& entry : document->entries) {
        entry.recordedAt = redactPathsAndURLs(entry.recordedAt, debugLogTimeTextLimit);
        entry.category = redactPathsAndURLs(entry.category, debugLogCategoryLimit);
        entry.message = tidyDebugLogMessage(entry.message, debugLogMessageLimit);
        if (entry.scanID) {
            entry.scanID = redactPathsAndURLs(*entry.scanID, debugLogScanIDLimit);
        }
    }
    document->sessionID = redactPathsAndURLs(document->sessionID, debugLogSessionIDLimit);
    document->startedAt = redactPathsAndURLs(document->startedAt, debugLogTimeTextLimit);
    return document;
}

} // namespace veltrane
