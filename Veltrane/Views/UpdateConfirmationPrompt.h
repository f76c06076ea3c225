#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// The texts and options of one question asked before an update (a changed publisher, a choice the
// user may want remembered). Filled by the detail view, the publisher-trust rules and the update
// session.
struct UpdateConfirmationPromptConfiguration {
    std::string title;   // the bold first line
    std::string message; // the informative text below it
    std::string confirmButtonTitle;
    std::optional<std::string> cancelButtonTitle{};   // no second button when absent
    std::optional<std::string> verificationDetails{}; // no details button when absent or empty
    std::optional<std::string> rememberChoiceTitle{}; // no checkbox when absent or empty
    bool remembersChoiceByDefault = false;            // the checkbox starts ticked

    bool operator==(const UpdateConfirmationPromptConfiguration&) const = default;
};

// Keys that press a prompt's buttons.
enum class UpdateConfirmationPromptKey {
    returnKey, // confirms
    escapeKey, // cancels
};

struct UpdateConfirmationPromptButton {
    std::string title;
    UpdateConfirmationPromptKey keyEquivalent = UpdateConfirmationPromptKey::returnKey;

    bool operator==(const UpdateConfirmationPromptButton&) const = default;
};

// Size of the area below the message that holds the details button and the checkbox. It is never
// empty (one point high without either), so the alert keeps a fixed width.
struct UpdateConfirmationPromptAccessorySize {
    double width = 0;
    double height = 0;

    bool operator==(const UpdateConfirmationPromptAccessorySize&) const = default;
};

// What a confirmation alert shows and how its answer is read. The modal warning alert that draws
// it lives with the user interface; everything it decides is here.
class UpdateConfirmationPrompt {
public:
    static constexpr double accessoryWidth = 460;
    static constexpr double accessoryHeightWithCheckbox = 58;
    static constexpr double accessoryHeightWithDetailsButtonOnly = 24;
    static constexpr double accessoryHeightWhenEmpty = 1;
    // Vertical space between the details button and the checkbox, both aligned to the leading edge.
    static constexpr double accessorySpacing = 10;

    explicit UpdateConfirmationPrompt(UpdateConfirmationPromptConfiguration configuration);

    [[nodiscard]] const UpdateConfirmationPromptConfiguration& configuration() const;

    // The confirm button first (Return), then the cancel button when there is one (Escape).
    [[nodiscard]] std::vector<UpdateConfirmationPromptButton> buttons() const;

    // The details button ("Show details", a small inline button) appears only with non-empty
    // details, the checkbox only with a non-empty title; the checkbox sits below the button.
    [[nodiscard]] bool showsDetailsButton() const;
    [[nodiscard]] std::string detailsButtonTitle() const;
    [[nodiscard]] bool showsRememberChoiceCheckbox() const;
    [[nodiscard]] bool rememberChoiceInitiallyTicked() const;
    [[nodiscard]] UpdateConfirmationPromptAccessorySize accessorySize() const;

    // The caller's answer from the pressed button (its index in `buttons()`) and the checkbox:
    // none unless the confirm button was pressed; otherwise whether the choice is to be
    // remembered, false when there is no checkbox. Callers treat none as a refusal.
    [[nodiscard]] std::optional<bool> answer(std::size_t pressedButtonIndex,
                                             bool rememberChoiceTicked) const;

    // The second alert the details button opens over this one: the details as its message and a
    // single "Done" button. Its answer is ignored and this prompt keeps its state.
    [[nodiscard]] UpdateConfirmationPromptConfiguration detailsConfiguration() const;

private:
    UpdateConfirmationPromptConfiguration configuration_;
};

} // namespace veltrane
