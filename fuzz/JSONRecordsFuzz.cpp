// Records decoded from outside JSON (catalog policies, release metadata, artifacts, stored
// records, crash summaries): decoding fails only with JSONDecodingError, and a decoded record
// encodes to JSON that decodes to the same record (dates in ISO 8601 with fractional seconds
// keep milliseconds only, so for them encoding must be stable instead) in the same date form.
//
// Input: one byte choosing the record and the date form, then the JSON text.

#include <array>
#include <functional>

#include "Veltrane/Hosted/CrashReport.h"
#include "Veltrane/Hosted/OperationSentinel.h"
#include "Veltrane/Hosted/UpdateFailureSnapshot.h"
#include "Veltrane/Model/AppReleaseMetadata.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Model/IgnoredApplicationRecord.h"
#include "Veltrane/Model/PythonRuntimeRelease.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Model/UpdateSnoozeRecord.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Sources/UserUpdateSourceRecord.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::JSONCodingOptions;
using veltrane::JSONDateStrategy;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "JSONRecords";

template <class Record>
void roundTrip(std::string_view text, const JSONCodingOptions& options, std::string_view name) {
    Record record;
    try {
        record = veltrane::decodeFromString<Record>(text, options);
    } catch (const veltrane::JSONDecodingError&) {
        return;
    }
    std::string encoded;
    try {
        encoded = veltrane::encodeToString(record, options);
    } catch (const veltrane::JSONEncodingError& error) {
        veltrane::fuzz::contractBroken(harness, std::string(name) +
                                                    " decoded but cannot encode: " + error.what());
    }
    Record reread;
    try {
        reread = veltrane::decodeFromString<Record>(encoded, options);
    } catch (const veltrane::JSONDecodingError& error) {
        veltrane::fuzz::contractBroken(harness, std::string(name) + " encoding does not decode: " +
                                                    error.what() + "\n" + encoded);
    }
    if (options.dateStrategy == JSONDateStrategy::iso8601WithFractionalSeconds) {
        const std::string again = veltrane::encodeToString(reread, options);
        expect(again == encoded, harness, [&] {
            return std::string(name) + " encoding is not stable\nfirst:  " + encoded +
                   "\nsecond: " + again;
        });
    } else {
        expect(reread == record, harness, [&] {
            return std::string(name) + " changed through encoding\ninput:   " + std::string(text) +
                   "\nencoded: " + encoded +
                   "\nagain:   " + veltrane::encodeToString(reread, options);
        });
    }
}

using RoundTrip = void (*)(std::string_view, const JSONCodingOptions&, std::string_view);

struct RecordKind {
    std::string_view name;
    RoundTrip roundTrip;
};

constexpr std::array<RecordKind, 12> recordKinds{{
    {"CatalogUpdatePolicy", roundTrip<veltrane::CatalogUpdatePolicy>},
    {"AppVersionMetadata", roundTrip<veltrane::AppVersionMetadata>},
    {"AppReleaseMetadata", roundTrip<veltrane::AppReleaseMetadata>},
    {"UpdateArtifact", roundTrip<veltrane::UpdateArtifact>},
    {"UserUpdateSourceRecord", roundTrip<veltrane::UserUpdateSourceRecord>},
    {"UpdateFailureSnapshot", roundTrip<veltrane::UpdateFailureSnapshot>},
    {"VeltraneOperationSentinel", roundTrip<veltrane::VeltraneOperationSentinel>},
    {"AppIgnoreRecord", roundTrip<veltrane::AppIgnoreRecord>},
    {"AppUpdateSnoozeRecord", roundTrip<veltrane::AppUpdateSnoozeRecord>},
    {"VeltraneDebugLogDocument", roundTrip<veltrane::VeltraneDebugLogDocument>},
    {"VeltraneCrashEvidence", roundTrip<veltrane::VeltraneCrashEvidence>},
    {"PythonRuntimeRelease", roundTrip<veltrane::PythonRuntimeRelease>},
}};

constexpr std::array<JSONDateStrategy, 4> dateStrategies{
    JSONDateStrategy::secondsSinceReferenceDate, JSONDateStrategy::secondsSince1970,
    JSONDateStrategy::iso8601, JSONDateStrategy::iso8601WithFractionalSeconds};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltrane::fuzz::InputReader input(data, size);
    const std::uint8_t choice = input.takeByte();
    const RecordKind& kind = recordKinds[choice % recordKinds.size()];
    const JSONCodingOptions options{.dateStrategy = dateStrategies[(choice / 16) % 4]};
    kind.roundTrip(input.rest(), options, kind.name);
    return 0;
}
