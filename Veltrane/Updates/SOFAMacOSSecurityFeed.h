#pragma once

#include <memory>
#include <stop_token>

#include "Veltrane/Updates/MacOSSoftwareUpdate.h"

namespace veltrane {

// The security facts the public macOS security feed gives for one offer. The scanner only passes
// it from the feed to the item builder, so it stays opaque here.
struct SOFAMacOSSecurityStatus;

// The decoded public macOS security feed.
struct SOFAMacOSSecurityFeed {
    virtual ~SOFAMacOSSecurityFeed() = default;

    // The security status of one offer, or null when the feed says nothing about it.
    [[nodiscard]] virtual std::shared_ptr<const SOFAMacOSSecurityStatus>
    status(const MacOSSoftwareUpdate& offer) const = 0;
};

// Fetches and decodes the feed. The scanner value holds one when the feed is configured.
class SOFAMacOSSecurityProvider {
public:
    virtual ~SOFAMacOSSecurityProvider() = default;

    // Throws when the feed cannot be fetched or decoded.
    [[nodiscard]] virtual std::shared_ptr<const SOFAMacOSSecurityFeed>
    fetchFeed(std::stop_token stop) const = 0;
};

} // namespace veltrane
