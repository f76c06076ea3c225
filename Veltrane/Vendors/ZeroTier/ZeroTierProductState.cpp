#include "Veltrane/Vendors/ZeroTier/ZeroTierProductState.h"

#include <exception>
#include <vector>

#include "Veltrane/Services/ProcessCommand.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/Regex.h"

namespace veltrane {

namespace {

// The combined output of a run that completed with status 0; nothing when the command could not
// be started, timed out, overflowed its output limits or failed.
std::optional<std::string> successfulOutput(ProcessCommand& runner, const URL& executable,
                                            std::vector<std::string> arguments) {
    try {
        ProcessCommandSynchronousRequest request(executable, std::move(arguments));
        request.timeout = zeroTierStateCommandTimeoutSeconds;
        const auto result = runner.runSynchronously(request);
        if (result.terminationStatus != 0) {
            return std::nullopt;
        }
        return result.combinedOutputText();
    } catch (const std::exception&) {
        // The runner has already logged why; the state simply stays unknown.
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> parsePackageReceiptVersion(std::string_view text) {
    try {
        const auto bytes =
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        const auto root = PropertyListValue::parse(bytes);
        const auto* version = root.find("pkg-version");
        if (version == nullptr || !version->isText()) {
            return std::nullopt;
        }
        return *version->asText();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> firstServiceVersion(std::string_view text) {
    static const Regex pattern(R"(\b(\d+(?:\.\d+){1,3})\b)");
    const auto match = pattern.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    return std::string(match->group(text, 1));
}

ZeroTierProductState readZeroTierProductState(ProcessCommand& runner, const URL& packageUtility,
                                              const URL& serviceExecutable) {
    ZeroTierProductState state;
    if (const auto receipt = successfulOutput(
            runner, packageUtility, {"--pkg-info-plist", std::string(zeroTierPackageIdentifier)})) {
        state.receiptVersion = parsePackageReceiptVersion(*receipt);
    }
    if (const auto service = successfulOutput(runner, serviceExecutable, {"-v"})) {
        state.serviceVersion = firstServiceVersion(*service);
    }
    return state;
}

} // namespace veltrane
