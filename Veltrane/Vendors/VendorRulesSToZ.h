#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of the vendors from S to Z (SourceForge mirrors, Synology,
// TikTok, TinkerTool, Topaz, Viber, VMware, Warp, ZeroTier, Zoom).

// Answers as for an item of another publisher until the Viber rules are built.
[[nodiscard]] bool hasReviewedViberUpdate(const AppInventoryItem& item);

// Answers as for an item of another publisher until the VMware rules are built.
[[nodiscard]] bool isReviewedVMwareFusionItem(const AppInventoryItem& item);

// Accepts no mirror until the SourceForge rules are built.
[[nodiscard]] bool isSourceForgeMirrorDownload(const URL& url, const URL& downloadURL,
                                               const std::optional<std::string>& expectedSHA256);

// Answers as for an item of another publisher until the Synology rules are built.
[[nodiscard]] bool isSynologyReviewedDownload(const AppInventoryItem& item,
                                              const std::optional<URL>& url);

// Answers as for an item of another publisher until the TikTok rules are built.
[[nodiscard]] bool isTikTokLiveStudioPublisherItem(const AppInventoryItem& item);

// Accepts no download until the TinkerTool rules are built.
[[nodiscard]] bool isTinkerToolPublisherDownload(const URL& url);

// Answers as for an item of another publisher until the Topaz rules are built.
[[nodiscard]] bool isTopazPhotoAIPublisherPackage(const AppInventoryItem& item,
                                                  const std::optional<URL>& url);

// Answers as for an item of another publisher until the VMware rules are built.
[[nodiscard]] bool isVMwareFusionItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Warp rules are built.
[[nodiscard]] bool isWarpItem(const AppInventoryItem& item);

// Accepts no download until the Warp rules are built.
[[nodiscard]] bool isWarpPublisherDownloadURL(const URL& url,
                                              const std::optional<std::string>& version);

// Answers as for an item of another publisher until the ZeroTier rules are built.
[[nodiscard]] bool isZeroTierItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Zoom rules are built.
[[nodiscard]] bool isZoomPublisherPackage(const AppInventoryItem& item);

// Gives no text until the VMware rules are built.
[[nodiscard]] std::optional<std::string>
vmwareFusionOfferedVersionText(const AppInventoryItem& item);

// Reads no version until the Zoom rules are built.
[[nodiscard]] std::optional<std::string> zoomPackageURLVersion(const URL& url);

} // namespace veltrane
