#include "Veltrane/Catalog/AudioPluginSupport.h"

#include <algorithm>
#include <array>

namespace veltrane {

namespace {

constexpr std::string_view audioPluginKind = "audio_plugin";
constexpr std::array<std::string_view, 3> knownKinds = {"application", "audio_plugin", "component"};
constexpr std::array<std::string_view, 5> knownAudioFormats = {"AU", "VST", "VST3", "CLAP", "AAX"};

template <std::size_t Count>
bool allKnown(const std::vector<std::string>& values,
              const std::array<std::string_view, Count>& known) {
    return std::all_of(values.begin(), values.end(), [&](const std::string& value) {
        return std::find(known.begin(), known.end(), value) != known.end();
    });
}

bool contains(const std::vector<std::string>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

bool supportsAudioPlugin(const CatalogItemSupport& support, std::string_view format) {
    return contains(support.kinds, audioPluginKind) && contains(support.audioFormats, format) &&
           allKnown(support.kinds, knownKinds) && allKnown(support.audioFormats, knownAudioFormats);
}

} // namespace veltrane
