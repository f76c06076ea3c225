#include "Veltrane/Views/UpdateConfirmationPrompt.h"

#include <utility>

#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

// An empty text asks for the same as none: no details button, no checkbox.
bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

UpdateConfirmationPrompt::UpdateConfirmationPrompt(
    UpdateConfirmationPromptConfiguration configuration)
    : configuration_(std::move(configuration)) {}

const UpdateConfirmationPromptConfiguration& UpdateConfirmationPrompt::configuration() const {
    return configuration_;
}

std::vector<UpdateConfirmationPromptButton> UpdateConfirmationPrompt::buttons() const {
    std::vector<UpdateConfirmationPromptButton> result{
        {configuration_.confirmButtonTitle, UpdateConfirmationPromptKey::returnKey}};
    if (configuration_.cancelButtonTitle) {
        result.push_back(
            {*configuration_.cancelButtonTitle, UpdateConfirmationPromptKey::escapeKey});
    }
    return result;
}

bool UpdateConfirmationPrompt::showsDetailsButton() const {
    return hasText(configuration_.verificationDetails);
}

std::string UpdateConfirmationPrompt::detailsButtonTitle() const {
    return localized("Show details");
}

bool UpdateConfirmationPrompt::showsRememberChoiceCheckbox() const {
    return hasText(configuration_.rememberChoiceTitle);
}

bool UpdateConfirmationPrompt::rememberChoiceInitiallyTicked() const {
    return showsRememberChoiceCheckbox() && configuration_.remembersChoiceByDefault;
}

UpdateConfirmationPromptAccessorySize UpdateConfirmationPrompt::accessorySize() const {
    if (showsRememberChoiceCheckbox()) {
        return {accessoryWidth, accessoryHeightWithCheckbox};
    }
    if (showsDetailsButton()) {
        return {accessoryWidth, accessoryHeightWithDetailsButtonOnly};
    }
    return {accessoryWidth, accessoryHeightWhenEmpty};
}

std::optional<bool> UpdateConfirmationPrompt::answer(std::size_t pressedButtonIndex,
                                                     bool rememberChoiceTicked) const {
    if (pressedButtonIndex != 0) {
        return std::nullopt;
    }
    return showsRememberChoiceCheckbox() && rememberChoiceTicked;
}

UpdateConfirmationPromptConfiguration UpdateConfirmationPrompt::detailsConfiguration() const {
    UpdateConfirmationPromptConfiguration details;
    details.title = localized("Update verification details");
    details.message = configuration_.verificationDetails.value_or("");
    details.confirmButtonTitle = localized("Done");
    return details;
}

} // namespace veltrane
