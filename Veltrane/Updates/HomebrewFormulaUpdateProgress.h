#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// Progress of one Homebrew run, as read from Homebrew's output.
struct HomebrewFormulaUpdateProgress {
    // In the order a run goes through them; the raw values are the case names.
    enum class Phase {
        preparing,
        fetching,
        downloading,
        installing,
        extracting,
        verifying,
        linking,
        cleaningUp,
    };

    Phase phase = Phase::preparing;
    std::string message;
    std::optional<double> fractionCompleted;
    std::optional<std::set<std::string>> applicationIDs; // the application ids the run covers
    bool isAwaitingBatchVerification = false;
    std::optional<std::string> packageName;
    bool hasFinishedDownload = false;

    bool operator==(const HomebrewFormulaUpdateProgress&) const = default;
};

inline constexpr auto homebrewFormulaUpdatePhaseRawValues =
    makeRawValueTable<HomebrewFormulaUpdateProgress::Phase>({
        {HomebrewFormulaUpdateProgress::Phase::preparing, "preparing"},
        {HomebrewFormulaUpdateProgress::Phase::fetching, "fetching"},
        {HomebrewFormulaUpdateProgress::Phase::downloading, "downloading"},
        {HomebrewFormulaUpdateProgress::Phase::installing, "installing"},
        {HomebrewFormulaUpdateProgress::Phase::extracting, "extracting"},
        {HomebrewFormulaUpdateProgress::Phase::verifying, "verifying"},
        {HomebrewFormulaUpdateProgress::Phase::linking, "linking"},
        {HomebrewFormulaUpdateProgress::Phase::cleaningUp, "cleaningUp"},
    });
inline std::string_view toRawValue(HomebrewFormulaUpdateProgress::Phase value) {
    return homebrewFormulaUpdatePhaseRawValues.toRaw(value);
}
inline std::optional<HomebrewFormulaUpdateProgress::Phase>
fromRawValue(std::string_view raw, std::type_identity<HomebrewFormulaUpdateProgress::Phase>) {
    return homebrewFormulaUpdatePhaseRawValues.fromRaw(raw);
}

} // namespace veltrane

template <>
struct std::hash<veltrane::HomebrewFormulaUpdateProgress> {
    std::size_t operator()(const veltrane::HomebrewFormulaUpdateProgress& value) const {
        return veltrane::hashFields(value.phase, value.message, value.fractionCompleted,
                                    value.applicationIDs, value.isAwaitingBatchVerification,
                                    value.packageName, value.hasFinishedDownload);
    }
};
