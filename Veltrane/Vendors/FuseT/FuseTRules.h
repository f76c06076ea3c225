#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Publisher tests and download routes of the FUSE file-system kit.

// The publisher's file-system server: exact bundle identifier "org.fuset.fskit-srv", a valid
// signature and a team identifier. Its answer only ever holds an update back, so until the
// publisher's team identifier is configured any present team counts rather than none.
[[nodiscard]] bool isFuseTFSKitServer(std::string_view bundleIdentifier,
                                      std::string_view teamIdentifier,
                                      AppInventoryItem::SigningStatus signingStatus);

} // namespace veltrane
