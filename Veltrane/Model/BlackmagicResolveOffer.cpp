#include "Veltrane/Model/BlackmagicResolveOffer.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const BlackmagicResolveOffer& offer) {
    writer.field("free", offer.free);
    writer.field("studio", offer.studio);
    writer.field("selectedEdition", offer.selectedEdition);
}

BlackmagicResolveOffer decodeJSON(const JSONReader& reader,
                                  std::type_identity<BlackmagicResolveOffer>) {
    return {
        .free = reader.field<BlackmagicRelease>("free"),
        .studio = reader.field<BlackmagicRelease>("studio"),
        .selectedEdition = reader.optionalField<BlackmagicResolveOffer::Edition>("selectedEdition"),
    };
}

} // namespace veltrane
