#include "Veltrane/Services/ReviewedSniffnetWrapper.h"

#include <filesystem>
#include <system_error>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Digests.h"
#include "Veltrane/Support/RegularFile.h"

namespace veltrane {

namespace {

// The script's bytes; none when it cannot be read, is not a regular file or holds more than
// `limit` bytes.
std::optional<Data> readScript(const std::filesystem::path& path, std::size_t limit) {
    try {
        return readWholeRegularFile(openRegularFileForReading(path), limit);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace

const ReviewedWrapperScriptPins& reviewedSniffnetWrapperPins() {
    static const ReviewedWrapperScriptPins pins{};
    return pins;
}

std::optional<URL> isReviewedSniffnetWrapper(const URL& bundleURL,
                                             const PropertyListValue::Dictionary& info) {
    return isReviewedSniffnetWrapper(bundleURL, info, reviewedSniffnetWrapperPins());
}

std::optional<URL> isReviewedSniffnetWrapper(const URL& bundleURL,
                                             const PropertyListValue::Dictionary& info,
                                             const ReviewedWrapperScriptPins& pins) {
    if (!pins.isConfigured() || infoText(info, "CFBundleIdentifier") != pins.bundleIdentifier ||
        infoText(info, "CFBundleExecutable") != reviewedWrapperScriptName) {
        return std::nullopt;
    }
    const URL script = bundleURL.appendingPathComponent(reviewedWrapperScriptPath);
    const URL realExecutable = bundleURL.appendingPathComponent(reviewedWrapperRealExecutablePath);
    if (!isRegularFileInsideBundle(script, bundleURL) ||
        !isRegularFileInsideBundle(realExecutable, bundleURL)) {
        return std::nullopt;
    }
    const auto bytes = readScript(script.fileSystemPath(), reviewedWrapperScriptByteLimit);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        if (sha256HexDigest(sha256(*bytes)) != pins.scriptSHA256) {
            return std::nullopt;
        }
    } catch (const DigestError&) {
        return std::nullopt;
    }
    return realExecutable;
}

bool isRegularFileInsideBundle(const URL& fileURL, const URL& bundleURL) {
    if (!isResolvedLocationInsideBundle(fileURL, bundleURL)) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(resolvedStandardizedPath(fileURL.fileSystemPath()),
                                            error) &&
           !error;
}

} // namespace veltrane
