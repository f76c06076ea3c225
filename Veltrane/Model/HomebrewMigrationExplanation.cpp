#include "Veltrane/Model/HomebrewMigrationExplanation.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const HomebrewMigrationExplanation& explanation) {
    writer.field("token", explanation.token);
    writer.field("detail", explanation.detail);
    writer.field("title", explanation.title);
    writer.field("status", explanation.status);
}

HomebrewMigrationExplanation decodeJSON(const JSONReader& reader,
                                        std::type_identity<HomebrewMigrationExplanation>) {
    return {
        .token = reader.field<std::string>("token"),
        .detail = reader.field<std::string>("detail"),
        .title = reader.field<std::string>("title"),
        .status = reader.field<HomebrewAdoptionAssessment::Status>("status"),
    };
}

} // namespace veltrane
