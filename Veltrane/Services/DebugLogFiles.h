#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Support/Data.h"

namespace veltrane {

inline constexpr std::string_view stagingBundleIdentifier =
    "com.zantiva-technologies.veltrane.staging";

inline constexpr std::string_view debugLogSessionFileName = "debug-session.json";
inline constexpr std::string_view debugLogPreviousSessionFileName = "debug-previous-session.json";
inline constexpr std::string_view debugLogScanHistoryFileName = "scan-history.json";

// A session file holds at most 1000 entries of bounded fields; anything far larger was not written
// by us and is not read into memory.
inline constexpr std::size_t maximumDebugLogFileSize = 64 * 1024 * 1024;

// The product's folder under the user's Logs, Caches and Application Support folders: "Veltrane
// Staging" for the staging build's bundle identifier (exactly), "Veltrane" otherwise, also when
// the bundle has none.
[[nodiscard]] std::string productFolderName(const std::optional<std::string>& bundleIdentifier);

// <Logs>/<product folder>. Does not create it.
[[nodiscard]] std::filesystem::path debugLogRootURL(const UserLibrary& library,
                                                    const MainBundle& bundle);

// The file's bytes, or nothing when it cannot be read (missing, not a regular file, too large).
[[nodiscard]] std::optional<Data> readLogFileData(const std::filesystem::path& file);

// Encodes the document in the file form (compact, sorted keys, "/" unescaped) and writes it
// atomically. Throws FileIOError (or JSONEncodingError) on failure.
void writeDebugLogDocument(const VeltraneDebugLogDocument& document,
                           const std::filesystem::path& file);

// Decodes a session file without touching its texts; nothing for any failure.
[[nodiscard]] std::optional<VeltraneDebugLogDocument>
decodeDebugLogDocument(const std::optional<Data>& bytes);

// Reads a session file and passes every text through the field limits and redaction again, since
// the file may have been edited by hand. Nothing for a missing, unreadable or malformed file, a
// missing key or an unknown level. Never throws.
[[nodiscard]] std::optional<VeltraneDebugLogDocument>
loadDebugLogDocument(const std::filesystem::path& file);

} // namespace veltrane
