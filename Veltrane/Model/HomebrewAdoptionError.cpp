#include "Veltrane/Model/HomebrewAdoptionError.h"

#include <utility>

#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

using Kind = HomebrewAdoptionError::Kind;

std::string description(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::notEligible:
        return text;
    case Kind::terminalRequired:
        return localized("Homebrew needs an interactive administrator prompt. Run this exact "
                         "command in Terminal, then rescan: ") +
               text;
    case Kind::commandFailed:
        return localized("Homebrew did not adopt the application: ") + text;
    case Kind::verificationFailed:
        return localized("Homebrew finished, but Veltrane did not accept the migration: ") + text;
    case Kind::appManagementPermissionRequired:
        return localized("App Management permission is required before Homebrew can take "
                         "ownership. Open System Settings > Privacy & Security > App Management, "
                         "turn on this copy of Veltrane, then retry.");
    }
    return text;
}

std::string debugText(Kind kind, const std::string& text) {
    std::string debug(caseName(kind));
    if (kind != Kind::appManagementPermissionRequired) {
        debug += "(\"" + text + "\")";
    }
    return debug;
}

} // namespace

HomebrewAdoptionError::HomebrewAdoptionError(Kind kind, std::string text)
    : Error(description(kind, text), debugText(kind, text))
    , kind_(kind)
    , text_(std::move(text)) {}

HomebrewAdoptionError::HomebrewAdoptionError(Kind kind)
    : HomebrewAdoptionError(kind, std::string()) {}

std::string_view caseName(HomebrewAdoptionError::Kind kind) {
    switch (kind) {
    case Kind::notEligible:
        return "notEligible";
    case Kind::terminalRequired:
        return "terminalRequired";
    case Kind::commandFailed:
        return "commandFailed";
    case Kind::verificationFailed:
        return "verificationFailed";
    case Kind::appManagementPermissionRequired:
        return "appManagementPermissionRequired";
    }
    return "unknown";
}

} // namespace veltrane
