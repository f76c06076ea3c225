#include <gtest/gtest.h>

#include "Veltrane/Scanning/ApplicationCopySelection.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

AppInventoryItem copyAt(std::string path, std::string version, std::string build = "100") {
    return testing::makeTestItem([&](AppInventoryItem& item) {
        item.id = path;
        item.path = path;
        item.version = std::move(version);
        item.build = std::move(build);
    });
}

std::vector<std::string> idsOf(const std::vector<AppInventoryItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

TEST(ApplicationCopySelection, OlderCopyInTheSameFolderIsRemoved) {
    const auto newer = copyAt("/Applications/Foo.app", "2.0");
    const auto older = copyAt("/Applications/Foo 2.app", "1.9");
    EXPECT_EQ(idsOf(ApplicationCopySelection::removingSupersededCopies({older, newer})),
              (std::vector<std::string>{"/Applications/Foo.app"}));

    auto running = older;
    running.isRunning = true;
    EXPECT_EQ(ApplicationCopySelection::removingSupersededCopies({running, newer}).size(), 2U);

    auto otherCase = older;
    otherCase.bundleIdentifier = "COM.EXAMPLE.APP";
    EXPECT_EQ(ApplicationCopySelection::removingSupersededCopies({otherCase, newer}).size(), 1U);
}

TEST(ApplicationCopySelection, BuildsDecideEqualVersionsOnlyWhenNumeric) {
    EXPECT_EQ(idsOf(ApplicationCopySelection::removingSupersededCopies(
                  {copyAt("/A/X.app", "3.1", "305"), copyAt("/A/Y.app", "3.1", "310")})),
              (std::vector<std::string>{"/A/Y.app"}));
    EXPECT_EQ(ApplicationCopySelection::removingSupersededCopies(
                  {copyAt("/A/X.app", "3.1", "beta-2"), copyAt("/A/Y.app", "3.1", "310")})
                  .size(),
              2U);
}

TEST(ApplicationCopySelection, IneligibleOrSeparatedCopiesStay) {
    const auto newer = copyAt("/A/Foo.app", "2.0");
    auto otherFolder = copyAt("/B/Foo.app", "1.0");
    auto noTeam = copyAt("/A/Foo 2.app", "1.0");
    noTeam.teamIdentifier.reset();
    auto upperExtension = copyAt("/A/Foo 3.App", "1.0");
    auto unsigned_ = copyAt("/A/Foo 4.app", "1.0");
    unsigned_.signingStatus = AppInventoryItem::SigningStatus::unsigned_;
    auto reordered = copyAt("/A/Foo 5.app", "1.0");
    reordered.architectures = {"x86_64", "arm64"};
    const auto result = ApplicationCopySelection::removingSupersededCopies(
        {newer, otherFolder, noTeam, upperExtension, unsigned_, reordered});
    // Only the copy with reordered architectures shares the newer copy's identity.
    EXPECT_EQ(idsOf(result), (std::vector<std::string>{"/A/Foo.app", "/B/Foo.app", "/A/Foo 2.app",
                                                       "/A/Foo 3.App", "/A/Foo 4.app"}));
    EXPECT_TRUE(ApplicationCopySelection::removingSupersededCopies({}).empty());
}

} // namespace
} // namespace veltrane
