#include "Veltrane/Persistence/RecentActivityExport.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

using namespace std::chrono;

ApplicationOperationRecordSnapshot record(std::string name, std::string artifactPath) {
    return {
        .id = "id-" + name,
        .applicationID = "/Applications/" + name + ".app",
        .bundleIdentifier = "com.example.app",
        .applicationName = std::move(name),
        .operation = "Download",
        .status = "Succeeded",
        .detail = std::nullopt,
        .artifactPath = std::move(artifactPath),
        .createdAt = sys_days{year{2025} / 3 / 9} + hours{14} + minutes{5},
    };
}

TEST(RecentActivityExport, EmptyListIsTheTwoLinesWithoutTrailingLineFeed) {
    EXPECT_EQ(recentActivityExportData({}),
              dataFromString("Veltrane Recent Activity\nNo recent activity."));
}

TEST(RecentActivityExport, TwoRecordsEndWithTheLastArtifactLine) {
    const Data data =
        recentActivityExportData({record("One", "/tmp/one.dmg"), record("Two", "/tmp/two.zip")});
    const std::string text = stringFromData(data);
    EXPECT_EQ(text, "Veltrane Recent Activity\n\n"
                    "2025-03-09T14:05:00Z | One | Download | Succeeded\n"
                    "Bundle Identifier: com.example.app\nDetail: None\nArtifact: /tmp/one.dmg\n\n"
                    "2025-03-09T14:05:00Z | Two | Download | Succeeded\n"
                    "Bundle Identifier: com.example.app\nDetail: None\nArtifact: /tmp/two.zip");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(data.front(), 0xEF); // no byte-order mark
}

TEST(RecentActivityExport, NonASCIITextIsWrittenAsUTF8) {
    const std::string name = "Caf\xC3\xA9 \xC3\x89"
                             "diteur"; // "Café Éditeur"
    const Data data = recentActivityExportData({record(name, "/tmp/\xC3\xA9.dmg")});
    const std::string text = stringFromData(data);
    EXPECT_NE(text.find(" | " + name + " | "), std::string::npos);
    EXPECT_GT(data.size(), text::graphemeCount(text));
    EXPECT_EQ(data.size(), text.size());
}

TEST(RecentActivityExport, BytesThatAreNotUTF8AreReplacedNotCopied) {
    auto broken = record("App", "/tmp/app.dmg");
    broken.detail = "bad \xFF byte";
    const Data data = recentActivityExportData({broken});
    const std::string text = stringFromData(data);
    EXPECT_TRUE(text::isValidUTF8(text));
    EXPECT_NE(text.find("Detail: bad \xEF\xBF\xBD byte\n"), std::string::npos);
}

} // namespace
} // namespace veltrane
