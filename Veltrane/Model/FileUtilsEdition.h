#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The two directly distributed editions of the file utility; each has its own appcast and download
// folder, named by the raw value. Coded in JSON as the raw value.
enum class FileUtilsEdition { sandbox, noSandbox };

inline constexpr auto fileUtilsEditionRawValues = makeRawValueTable<FileUtilsEdition>({
    {FileUtilsEdition::sandbox, "Sandbox"},
    {FileUtilsEdition::noSandbox, "NoSandbox"},
});
inline std::string_view toRawValue(FileUtilsEdition value) {
    return fileUtilsEditionRawValues.toRaw(value);
}
inline std::optional<FileUtilsEdition> fromRawValue(std::string_view raw,
                                                    std::type_identity<FileUtilsEdition>) {
    return fileUtilsEditionRawValues.fromRaw(raw);
}

} // namespace veltrane
