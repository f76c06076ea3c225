#include "Veltrane/Model/ScanProgress.h"

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

namespace {

constexpr auto phaseRawValues = makeRawValueTable<ApplicationScanPhase>({
    {ApplicationScanPhase::preparing, "preparing"},
    {ApplicationScanPhase::inspectingApplications, "inspectingApplications"},
    {ApplicationScanPhase::loadingCatalog, "loadingCatalog"},
    {ApplicationScanPhase::comparingVersions, "comparingVersions"},
});

} // namespace

std::string_view toRawValue(ApplicationScanPhase phase) {
    return phaseRawValues.toRaw(phase);
}

std::optional<ApplicationScanPhase> fromRawValue(std::string_view raw,
                                                 std::type_identity<ApplicationScanPhase>) {
    return phaseRawValues.fromRaw(raw);
}

} // namespace veltrane
