#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Model/BlackmagicRelease.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The free and the Studio release of the colour-grading application, and the edition the user
// confirmed as installed.
struct BlackmagicResolveOffer {
    enum class Edition { free, studio };

    BlackmagicRelease free;
    BlackmagicRelease studio;
    std::optional<Edition> selectedEdition; // absent until the user chose

    bool operator==(const BlackmagicResolveOffer&) const = default;

    // `studio` when the Studio edition was selected, otherwise (also with no choice) `free`.
    [[nodiscard]] const BlackmagicRelease& selectedRelease() const {
        return selectedEdition == Edition::studio ? studio : free;
    }
};

inline constexpr auto blackmagicResolveEditionRawValues =
    makeRawValueTable<BlackmagicResolveOffer::Edition>({
        {BlackmagicResolveOffer::Edition::free, "free"},
        {BlackmagicResolveOffer::Edition::studio, "studio"},
    });
inline std::string_view toRawValue(BlackmagicResolveOffer::Edition value) {
    return blackmagicResolveEditionRawValues.toRaw(value);
}
inline std::optional<BlackmagicResolveOffer::Edition>
fromRawValue(std::string_view raw, std::type_identity<BlackmagicResolveOffer::Edition>) {
    return blackmagicResolveEditionRawValues.fromRaw(raw);
}

// Keys "free", "studio" (required) and "selectedEdition" (its raw value; written only when
// present).
void encodeJSON(JSONWriter& writer, const BlackmagicResolveOffer& offer);
[[nodiscard]] BlackmagicResolveOffer decodeJSON(const JSONReader& reader,
                                                std::type_identity<BlackmagicResolveOffer>);

} // namespace veltrane

template <>
struct std::hash<veltrane::BlackmagicResolveOffer> {
    std::size_t operator()(const veltrane::BlackmagicResolveOffer& value) const {
        return veltrane::hashFields(value.free, value.studio, value.selectedEdition);
    }
};
