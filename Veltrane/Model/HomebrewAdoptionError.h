#pragma once

#include <string>
#include <string_view>

#include "Veltrane/Support/Error.h"

namespace veltrane {

// Why a Homebrew adoption did not happen. `what()` is the sentence the application shows and
// records; the cases with a message carry the text of the check that failed.
class HomebrewAdoptionError : public Error {
public:
    enum class Kind {
        notEligible,                     // message: shown as it is
        terminalRequired,                // command: the user runs it in Terminal
        commandFailed,                   // message: Homebrew's failure
        verificationFailed,              // message: why the result was not accepted
        appManagementPermissionRequired, // no payload
    };

    // For the four cases that carry a text (the command for `terminalRequired`).
    HomebrewAdoptionError(Kind kind, std::string text);
    // For `appManagementPermissionRequired`.
    explicit HomebrewAdoptionError(Kind kind);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The message or command; empty for `appManagementPermissionRequired`.
    [[nodiscard]] const std::string& text() const { return text_; }

    friend bool operator==(const HomebrewAdoptionError& a, const HomebrewAdoptionError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }

private:
    Kind kind_;
    std::string text_;
};

// The case name, as logs show it ("terminalRequired").
[[nodiscard]] std::string_view caseName(HomebrewAdoptionError::Kind kind);

} // namespace veltrane
