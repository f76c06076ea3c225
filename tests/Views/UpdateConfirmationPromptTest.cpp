#include "Veltrane/Views/UpdateConfirmationPrompt.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Key = UpdateConfirmationPromptKey;

UpdateConfirmationPromptConfiguration publisherChangePrompt() {
    UpdateConfirmationPromptConfiguration configuration;
    configuration.title = "The publisher of Example changed";
    configuration.message = "Install the update anyway?";
    configuration.confirmButtonTitle = "Install";
    configuration.cancelButtonTitle = "Cancel";
    configuration.verificationDetails = "Team ABCDE12345 signed the installed copy.";
    configuration.rememberChoiceTitle = "Remember my choice";
    return configuration;
}

TEST(UpdateConfirmationPromptTest, ButtonsConfirmWithReturnAndCancelWithEscape) {
    const UpdateConfirmationPrompt prompt(publisherChangePrompt());
    const std::vector<UpdateConfirmationPromptButton> both{{"Install", Key::returnKey},
                                                           {"Cancel", Key::escapeKey}};
    EXPECT_EQ(prompt.buttons(), both);

    auto configuration = publisherChangePrompt();
    configuration.cancelButtonTitle.reset();
    const UpdateConfirmationPrompt confirmOnly(configuration);
    const std::vector<UpdateConfirmationPromptButton> one{{"Install", Key::returnKey}};
    EXPECT_EQ(confirmOnly.buttons(), one);
}

TEST(UpdateConfirmationPromptTest, AccessoryHoldsDetailsButtonAndCheckbox) {
    struct Case {
        std::string_view name;
        std::optional<std::string> details;
        std::optional<std::string> rememberTitle;
        bool showsDetails;
        bool showsCheckbox;
        double height;
    };
    const Case cases[] = {
        {"both", "details", "Remember", true, true, 58},
        {"checkbox only", std::nullopt, "Remember", false, true, 58},
        {"details only", "details", std::nullopt, true, false, 24},
        {"neither", std::nullopt, std::nullopt, false, false, 1},
        // Empty texts ask for the same as absent ones.
        {"empty details", "", "Remember", false, true, 58},
        {"empty checkbox title", "details", "", true, false, 24},
        {"both empty", "", "", false, false, 1},
    };
    for (const auto& c : cases) {
        auto configuration = publisherChangePrompt();
        configuration.verificationDetails = c.details;
        configuration.rememberChoiceTitle = c.rememberTitle;
        const UpdateConfirmationPrompt prompt(configuration);
        EXPECT_EQ(prompt.showsDetailsButton(), c.showsDetails) << c.name;
        EXPECT_EQ(prompt.showsRememberChoiceCheckbox(), c.showsCheckbox) << c.name;
        EXPECT_EQ(prompt.accessorySize(), (UpdateConfirmationPromptAccessorySize{460, c.height}))
            << c.name;
    }
    EXPECT_EQ(UpdateConfirmationPrompt(publisherChangePrompt()).detailsButtonTitle(),
              "Show details");
}

TEST(UpdateConfirmationPromptTest, CheckboxStartsTickedOnlyWhenAskedTo) {
    auto configuration = publisherChangePrompt();
    EXPECT_FALSE(UpdateConfirmationPrompt(configuration).rememberChoiceInitiallyTicked());
    configuration.remembersChoiceByDefault = true;
    EXPECT_TRUE(UpdateConfirmationPrompt(configuration).rememberChoiceInitiallyTicked());
    configuration.rememberChoiceTitle = "";
    EXPECT_FALSE(UpdateConfirmationPrompt(configuration).rememberChoiceInitiallyTicked());
}

TEST(UpdateConfirmationPromptTest, AnswerIsNoneUnlessConfirmedAndRemembersOnlyATickedCheckbox) {
    const UpdateConfirmationPrompt withCheckbox(publisherChangePrompt());
    EXPECT_EQ(withCheckbox.answer(0, true), std::optional<bool>(true));
    EXPECT_EQ(withCheckbox.answer(0, false), std::optional<bool>(false));
    EXPECT_EQ(withCheckbox.answer(1, true), std::nullopt);
    EXPECT_EQ(withCheckbox.answer(1, false), std::nullopt);
    // Closing the alert any other way is no confirmation either.
    EXPECT_EQ(withCheckbox.answer(7, true), std::nullopt);

    auto configuration = publisherChangePrompt();
    configuration.rememberChoiceTitle.reset();
    const UpdateConfirmationPrompt withoutCheckbox(configuration);
    // A tick reported without a checkbox is not a choice to remember.
    EXPECT_EQ(withoutCheckbox.answer(0, true), std::optional<bool>(false));
}

TEST(UpdateConfirmationPromptTest, DetailsAlertShowsTheDetailsWithOneDoneButton) {
    const UpdateConfirmationPrompt prompt(publisherChangePrompt());
    UpdateConfirmationPromptConfiguration expected;
    expected.title = "Update verification details";
    expected.message = "Team ABCDE12345 signed the installed copy.";
    expected.confirmButtonTitle = "Done";
    EXPECT_EQ(prompt.detailsConfiguration(), expected);

    const UpdateConfirmationPrompt details(prompt.detailsConfiguration());
    const std::vector<UpdateConfirmationPromptButton> done{{"Done", Key::returnKey}};
    EXPECT_EQ(details.buttons(), done);
    EXPECT_FALSE(details.showsDetailsButton());
    EXPECT_FALSE(details.showsRememberChoiceCheckbox());
    // Opening the details leaves the first prompt as it was.
    EXPECT_EQ(prompt.configuration(), publisherChangePrompt());

    auto configuration = publisherChangePrompt();
    configuration.verificationDetails.reset();
    EXPECT_EQ(UpdateConfirmationPrompt(configuration).detailsConfiguration().message, "");
}

} // namespace
} // namespace veltrane
