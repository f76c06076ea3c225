#pragma once

#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"

namespace veltrane {

// Whether a reviewed record's item support covers an installed audio plug-in of `format`: its
// kinds include "audio_plugin", its formats include `format`, and neither list holds a value
// outside the known ones (kinds "application", "audio_plugin", "component"; formats "AU", "VST",
// "VST3", "CLAP", "AAX"). A record that lists anything unknown speaks for no plug-in at all.
// Every comparison is exact.
[[nodiscard]] bool supportsAudioPlugin(const CatalogItemSupport& support, std::string_view format);

} // namespace veltrane
