#include "Veltrane/Persistence/RecentActivityText.h"

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

using namespace std::chrono;

Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int micro = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + microseconds{micro};
}

ApplicationOperationRecordSnapshot editorInstall() {
    return {
        .id = "6F1B2C3D-0000-4000-8000-000000000001",
        .applicationID = "/Applications/Example Editor.app",
        .bundleIdentifier = "com.example.editor",
        .applicationName = "Example Editor",
        .operation = "Install",
        .status = "Succeeded",
        .detail = std::nullopt,
        .artifactPath = std::nullopt,
        .createdAt = utc(2025, 3, 9, 14, 5, 0),
    };
}

TEST(RecentActivityText, EmptyListGivesHeadingAndNoActivityLine) {
    EXPECT_EQ(recentActivityExportText({}), "Veltrane Recent Activity\nNo recent activity.");
}

TEST(RecentActivityText, RecordsInGivenOrderSeparatedByBlankLines) {
    ApplicationOperationRecordSnapshot download = editorInstall();
    download.id = "second";
    download.operation = "Download";
    download.status = "Failed";
    download.detail = "The server said no.\nTry again later.";
    download.artifactPath = "/tmp/Example Editor.dmg";
    download.createdAt = utc(2024, 12, 31, 23, 59, 58, 999'999); // earlier, but listed second

    ApplicationOperationRecordSnapshot emptyTexts = editorInstall();
    emptyTexts.operation = "Backup";
    emptyTexts.detail = "";
    emptyTexts.artifactPath = "";

    EXPECT_EQ(recentActivityExportText({editorInstall(), download, emptyTexts}),
              "Veltrane Recent Activity\n"
              "\n"
              "2025-03-09T14:05:00Z | Example Editor | Install | Succeeded\n"
              "Bundle Identifier: com.example.editor\n"
              "Detail: None\n"
              "Artifact: None\n"
              "\n"
              "2024-12-31T23:59:58Z | Example Editor | Download | Failed\n"
              "Bundle Identifier: com.example.editor\n"
              "Detail: The server said no.\n"
              "Try again later.\n"
              "Artifact: /tmp/Example Editor.dmg\n"
              "\n"
              "2025-03-09T14:05:00Z | Example Editor | Backup | Succeeded\n"
              "Bundle Identifier: com.example.editor\n"
              "Detail: None\n"
              "Artifact: None");
}

TEST(RecentActivityText, FileNameIsUTCToTheMinuteWithoutColons) {
    struct Case {
        Date date;
        const char* expected;
    };
    const Case cases[] = {
        {utc(2025, 3, 9, 14, 5, 59, 900'000), "Veltrane-Recent-Activity-2025-03-09-1405.txt"},
        {utc(1969, 12, 31, 23, 59, 30), "Veltrane-Recent-Activity-1969-12-31-2359.txt"},
        {distantPast, "Veltrane-Recent-Activity-0001-01-01-0000.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recentActivityExportFileName(c.date), c.expected);
    }
}

TEST(ApplicationOperationRecordSnapshot, EqualityHashAndJSON) {
    const ApplicationOperationRecordSnapshot record = editorInstall();
    ApplicationOperationRecordSnapshot withEmptyDetail = record;
    withEmptyDetail.detail = "";
    EXPECT_NE(record, withEmptyDetail); // absent equals only absent
    ApplicationOperationRecordSnapshot unknownOperation = record;
    unknownOperation.operation = "Defragment"; // still a valid record
    EXPECT_NE(record, unknownOperation);

    std::unordered_set<ApplicationOperationRecordSnapshot> set{record, editorInstall()};
    EXPECT_EQ(set.size(), 1u);

    const std::string json = encodeToString(withEmptyDetail);
    EXPECT_EQ(json, R"({"id":"6F1B2C3D-0000-4000-8000-000000000001",)"
                    R"("applicationID":"\/Applications\/Example Editor.app",)"
                    R"("bundleIdentifier":"com.example.editor","applicationName":"Example Editor",)"
                    R"("operation":"Install","status":"Succeeded","detail":"",)"
                    R"("createdAt":763221900})");
    EXPECT_EQ(decodeFromString<ApplicationOperationRecordSnapshot>(json), withEmptyDetail);
    EXPECT_THROW((void)decodeFromString<ApplicationOperationRecordSnapshot>(
                     R"({"id":"x","applicationID":"a","bundleIdentifier":"b",)"
                     R"("applicationName":"n","operation":"Scan","createdAt":0})"),
                 JSONDecodingError); // no status
}

} // namespace
} // namespace veltrane
