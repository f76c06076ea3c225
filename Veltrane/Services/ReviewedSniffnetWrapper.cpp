#include "Veltrane/Services/ReviewedSniffnetWrapper.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Digests.h"

namespace veltrane {

namespace {

// Reads at most `limit` + 1 bytes so that a longer file shows; none when it cannot be read.
std::optional<Data> readScript(const std::filesystem::path& path, std::size_t limit) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    Data bytes(limit + 1);
    std::size_t total = 0;
    bool failed = false;
    while (total < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + total, bytes.size() - total);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failed = true;
            break;
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    if (failed) {
        return std::nullopt;
    }
    bytes.resize(total);
    return bytes;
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
    if (!bytes || bytes->size() > reviewedWrapperScriptByteLimit) {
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
