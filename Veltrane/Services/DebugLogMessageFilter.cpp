#include "Veltrane/Services/DebugLogMessageFilter.h"

#include <array>

#include "Veltrane/Services/DebugLogFigure.h"

namespace veltrane {
namespace {

constexpr std::array<std::string_view, 2> scanKinds = {"Full scan", "Tracked scan"};
constexpr std::array<std::string_view, 3> scanOutcomes = {"completed", "cancelled", "failed"};
constexpr std::array<std::string_view, 4> scanPhases = {"preparing", "inspectingApplications",
                                                        "loadingCatalog", "comparingVersions"};
constexpr std::array<std::string_view, 4> providerVerbs = {"started", "completed", "failed",
                                                           "timed out"};
constexpr std::array<std::string_view, 5> stageVerbs = {"started", "completed", "failed",
                                                        "timed out", "cancelled"};
// Update sources named in reduced lines; every other source is "other".
constexpr std::array<std::string_view, 10> knownProviderNames = {"Homebrew Casks",
                                                                 "Homebrew Formula",
                                                                 "Homebrew Non-App Cask",
                                                                 "Veltrane Catalog",
                                                                 "Curated Catalog",
                                                                 "macOS Software Update",
                                                                 "Plug-ins and Components",
                                                                 "Python",
                                                                 "npm",
                                                                 "Cargo"};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

std::string providerSource(std::string_view message) {
    for (const auto name : knownProviderNames) {
        if (contains(message, "provider=" + std::string(name) + ";")) {
            return std::string(name);
        }
    }
    return "other";
}

std::optional<std::string> lifecycleMessage(std::string_view message) {
    if (startsWith(message, "Debug session started;")) {
        return "Application session started.";
    }
    if (message == "Application terminating normally.") {
        return std::string(message);
    }
    return std::nullopt;
}

std::optional<std::string> scanMessage(std::string_view message) {
    if (message == "Tracked scan started.") {
        return std::string(message);
    }
    if (startsWith(message, "Full scan started;")) {
        return "Full scan started; routine diagnostics.";
    }
    for (const auto kind : scanKinds) {
        for (const auto outcome : scanOutcomes) {
            const std::string prefix = std::string(kind) + " " + std::string(outcome) + ";";
            if (startsWith(message, prefix)) {
                return prefix + essentialScanFigures(message);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> scanPhaseMessage(std::string_view message) {
    for (const auto phase : scanPhases) {
        const std::string prefix = "Scan progress; phase=" + std::string(phase);
        if (startsWith(message, prefix + ";")) {
            return prefix + ".";
        }
    }
    return std::nullopt;
}

std::optional<std::string> scanProviderMessage(std::string_view message) {
    for (const auto verb : providerVerbs) {
        if (startsWith(message, "Provider " + std::string(verb) + ";")) {
            return "Update source check " + std::string(verb) +
                   "; source=" + providerSource(message) + ";" + essentialScanFigures(message);
        }
    }
    if (startsWith(message, "Collected provider failure;") ||
        startsWith(message, "Collected late provider failure;")) {
        const bool transportError = contains(message, "transportError=true;");
        return "Update source check failed; source=" + providerSource(message) +
               "; transportError=" + (transportError ? "true" : "false") + ".";
    }
    return std::nullopt;
}

std::optional<std::string> stageMessage(std::string_view stage, std::string_view message) {
    for (const auto verb : stageVerbs) {
        const std::string prefix = std::string(stage) + " " + std::string(verb) + ";";
        if (startsWith(message, prefix)) {
            return prefix + essentialScanFigures(message);
        }
    }
    return std::nullopt;
}

} // namespace

std::string essentialScanFigures(std::string_view message) {
    std::string figures;
    for (const std::string_view key : {"applications", "updatesAvailable", "durationSeconds"}) {
        if (auto piece = extractDebugLogFigure(key, message)) {
            figures += *piece;
        }
    }
    return figures;
}

std::optional<std::string> essentialDebugLogMessage(std::string_view category,
                                                    std::string_view message) {
    if (category == "lifecycle") {
        return lifecycleMessage(message);
    }
    if (category == "scan") {
        return scanMessage(message);
    }
    if (category == "scan-phase") {
        return scanPhaseMessage(message);
    }
    if (category == "scan-provider") {
        return scanProviderMessage(message);
    }
    if (category == "scan-persistence") {
        return stageMessage("Inventory persistence", message);
    }
    if (category == "scan-enrichment") {
        return stageMessage("Update-source enrichment", message);
    }
    return std::nullopt;
}

} // namespace veltrane
