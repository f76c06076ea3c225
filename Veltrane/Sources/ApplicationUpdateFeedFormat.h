#pragma once

namespace veltrane {

// The kind of update feed a reader found: a Sparkle appcast, a property-list software-update feed
// (a dictionary with an "SUFeedEntries" array) or an appcast whose items carry Omni elements.
// It is never stored, so it has no raw values.
enum class ApplicationUpdateFeedFormat {
    sparkleAppcast,
    softwareUpdatePropertyList,
    omniSoftwareUpdateAppcast
};

} // namespace veltrane
