#include "Veltrane/Updates/DiskImageLicenseAgreement.h"

#include <gtest/gtest.h>

#include "Veltrane/Services/ProcessCommand.h"
#include "Veltrane/Support/PropertyList.h"

#include "tests/support/FakeTool.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Agreement = DiskImageLicenseAgreement;
using testing::FakeTool;

std::string imageInfo(PropertyListValue agreementValue) {
    const PropertyListValue root(PropertyListValue::Dictionary{
        {"Format", "UDZO"},
        {"Properties", PropertyListValue::Dictionary{
                           {"Software License Agreement", std::move(agreementValue)}}}});
    const Data bytes = PropertyListValue::serialize(root, PropertyListFormat::xml);
    return {bytes.begin(), bytes.end()};
}

Data bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(DiskImageLicenseAgreementTest, ImageInfoDeclaresAnAgreementOnlyWithBooleanTrue) {
    EXPECT_TRUE(Agreement::imageInfoDeclaresAgreement(bytes(imageInfo(true))));
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement(bytes(imageInfo(false))));
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement(bytes(imageInfo(1))));
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement(bytes(imageInfo("YES"))));
    const Data binary = PropertyListValue::serialize(
        PropertyListValue::Dictionary{
            {"Properties", PropertyListValue::Dictionary{{"Software License Agreement", true}}}},
        PropertyListFormat::binary);
    EXPECT_TRUE(Agreement::imageInfoDeclaresAgreement(binary));
    const Data noProperties = PropertyListValue::serialize(
        PropertyListValue::Dictionary{{"Software License Agreement", true}},
        PropertyListFormat::xml);
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement(noProperties));
    const Data array =
        PropertyListValue::serialize(PropertyListValue::Array{true}, PropertyListFormat::xml);
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement(array));
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement({}));
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement(bytes("<plist><dict><key>")));

    // Oversized input is refused before parsing, even when it would declare an agreement.
    std::string large = imageInfo(true);
    const auto end = large.rfind("</plist>");
    large.insert(end, std::string(600000 - large.size(), ' '));
    ASSERT_EQ(large.size(), 600000U);
    EXPECT_FALSE(Agreement::imageInfoDeclaresAgreement(bytes(large)));
}

class AttachFailureTest : public ::testing::Test {
protected:
    AttachFailureTest()
        : hdiutil_(sandbox_, "hdiutil")
        , runner_(log_, timer_) {}

    // Runs the fake in place of the disk-image tool, through the real runner.
    Agreement::CommandOperation command() {
        return [this](const URL& executable, const std::vector<std::string>& arguments,
                      double timeout) {
            EXPECT_EQ(executable.fileSystemPath(), "/usr/bin/hdiutil");
            EXPECT_EQ(timeout, 20);
            ProcessCommandRequest request(URL::fileURL(hdiutil_.path(), false), arguments);
            request.timeout = timeout;
            return runner_.run(request);
        };
    }

    bool needsAgreement(std::int32_t status, std::string_view output) {
        return Agreement::attachFailureNeedsAgreement(
            status, output, URL::fileURL("/tmp/Some Image.dmg", false), command());
    }

    testing::Sandbox sandbox_;
    testing::LogCapture log_;
    TimerThread timer_;
    FakeTool hdiutil_;
    ProcessCommand runner_;
};

TEST_F(AttachFailureTest, ACancelledAttachMentioningAnEULAAnswersWithoutRunningTheTool) {
    EXPECT_TRUE(needsAgreement(1, "hdiutil: attach canceled (EULA not accepted)"));
    EXPECT_TRUE(hdiutil_.invocations().empty());
}

TEST_F(AttachFailureTest, ASuggestiveFailureAsksTheToolForTheImageInformation) {
    hdiutil_.printsAndExits(imageInfo(true));
    EXPECT_TRUE(needsAgreement(1, "The License Agreement could not be shown"));
    EXPECT_EQ(hdiutil_.invocations(), (std::vector<std::vector<std::string>>{
                                          {"imageinfo", "-plist", "/tmp/Some Image.dmg"}}));

    hdiutil_.printsAndExits(imageInfo(false));
    EXPECT_FALSE(needsAgreement(1, "attach canceled"));
    hdiutil_.printsAndExits(imageInfo(true), "", 1);
    EXPECT_FALSE(needsAgreement(1, "operation canceled"));
    hdiutil_.printsAndExits("not a property list");
    EXPECT_FALSE(needsAgreement(1, "eula"));

    const auto throwing = [](const URL&, const std::vector<std::string>&,
                             double) -> ProcessCommandResult {
        throw ProcessCommandError::timedOut(20);
    };
    EXPECT_FALSE(Agreement::attachFailureNeedsAgreement(
        1, "license agreement", URL::fileURL("/tmp/x.dmg", false), throwing));
}

TEST_F(AttachFailureTest, SuccessOrAnUnrelatedFailureRunsNothing) {
    hdiutil_.printsAndExits(imageInfo(true));
    EXPECT_FALSE(needsAgreement(0, "attach canceled eula"));
    EXPECT_FALSE(needsAgreement(1, "no mountable file systems"));
    EXPECT_TRUE(hdiutil_.invocations().empty());
}

} // namespace
} // namespace veltrane
