#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Veltrane/Services/ReviewedSniffnetWrapper.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

// The file-system identities of the files an inspection of an application bundle depends on, so a
// cached inspection result is reused only while the bundle is unchanged. A capture that could not
// see everything it should have carries a fresh random nonce and so never equals another capture.
// Kept in memory only.
struct ApplicationInspectionFingerprint {
    // Device, inode, size, modification seconds and nanoseconds, status-change seconds and
    // nanoseconds, mode, owner user id, owner group id.
    using Identity = std::array<std::int64_t, 10>;

    // Keyed by the item's path (values following links) or the path + ":link" (the item itself).
    std::map<std::string, Identity> entries;
    std::optional<UUID> incompleteNonce;

    // Captures the identities of the bundle folder, its Info.plist, the code-signature resources
    // beside it, its main executable (and the real executable behind a reviewed wrapper script,
    // recognised by `wrapperPins`) and, with `includeAllFiles`, of everything below the bundle.
    // With `checkSymbolicLinks`, a bundle URL that is a link or a collected link that leaves the
    // bundle makes the capture incomplete. Never fails: problems make it incomplete; missing items
    // are simply absent.
    [[nodiscard]] static ApplicationInspectionFingerprint
    capture(const URL& bundleURL, bool includeAllFiles, bool checkSymbolicLinks,
            const ReviewedWrapperScriptPins& wrapperPins = reviewedSniffnetWrapperPins());

    // What a caller already read of the bundle, exactly as the capture above would read it, so
    // that one inspection reads and parses the Info.plist and resolves the bundle path once.
    struct KnownBundleFacts {
        // As resolveWrappedApplicationBundle finds it.
        std::optional<URL> infoPlistURL;
        // Parsed from `infoPlistURL`; null when it could not be read.
        const PropertyListValue::Dictionary* infoDictionary = nullptr;
        // As platformBundleExecutableURL names it.
        std::optional<URL> platformExecutableURL;
        // The bundle path, standardised with links resolved.
        std::string resolvedBundlePath;
    };

    // The capture above from facts the caller already holds.
    [[nodiscard]] static ApplicationInspectionFingerprint
    capture(const URL& bundleURL, bool includeAllFiles, bool checkSymbolicLinks,
            const ReviewedWrapperScriptPins& wrapperPins, const KnownBundleFacts& facts);

    // The type's equality: same entries and same nonce (both absent, or the same UUID).
    [[nodiscard]] static bool matches(const ApplicationInspectionFingerprint& a,
                                      const ApplicationInspectionFingerprint& b) {
        return a == b;
    }

    [[nodiscard]] bool isComplete() const { return !incompleteNonce.has_value(); }

    friend bool operator==(const ApplicationInspectionFingerprint&,
                           const ApplicationInspectionFingerprint&) = default;
};

} // namespace veltrane
