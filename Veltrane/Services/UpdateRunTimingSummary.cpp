#include "Veltrane/Services/UpdateRunTimingSummary.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const UpdateRunTimingSummary::Measurement& measurement) {
    writer.field("count", measurement.count);
    writer.field("totalSeconds", measurement.totalSeconds);
    writer.field("longestSeconds", measurement.longestSeconds);
}

UpdateRunTimingSummary::Measurement
decodeJSON(const JSONReader& reader, std::type_identity<UpdateRunTimingSummary::Measurement>) {
    return {
        .count = reader.field<std::int64_t>("count"),
        .totalSeconds = reader.field<double>("totalSeconds"),
        .longestSeconds = reader.field<double>("longestSeconds"),
    };
}

void encodeJSON(JSONWriter& writer, const UpdateRunTimingSummary& summary) {
    writer.field("id", summary.id);
    writer.field("kind", summary.kind);
    writer.field("startedAt", summary.startedAt);
    writer.field("version", summary.version);
    writer.field("build", summary.build);
    writer.field("applicationCount", summary.applicationCount);
    writer.field("finishedAt", summary.finishedAt);
    writer.field("durationSeconds", summary.durationSeconds);
    writer.field("outcome", summary.outcome);
    writer.field("measurements", summary.measurements);
}

UpdateRunTimingSummary decodeJSON(const JSONReader& reader,
                                  std::type_identity<UpdateRunTimingSummary>) {
    return {
        .id = reader.field<UUID>("id"),
        .kind = reader.field<UpdateRunTimingSummary::Kind>("kind"),
        .startedAt = reader.field<Date>("startedAt"),
        .version = reader.field<std::string>("version"),
        .build = reader.field<std::string>("build"),
        .applicationCount = reader.field<std::int64_t>("applicationCount"),
        .finishedAt = reader.optionalField<Date>("finishedAt"),
        .durationSeconds = reader.field<double>("durationSeconds"),
        .outcome = reader.field<UpdateRunTimingSummary::Outcome>("outcome"),
        .measurements = reader.field<std::map<std::string, UpdateRunTimingSummary::Measurement>>(
            "measurements"),
    };
}

} // namespace veltrane
