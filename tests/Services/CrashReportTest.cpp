#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "Veltrane/Hosted/CrashReport.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using veltrane::testing::Sandbox;
using Availability = VeltraneCrashEvidence::Availability;

constexpr std::string_view bundleID = "com.zantiva-technologies.veltrane";
// 2026-03-04T05:06:07.000Z
const Date now = fromUnixSeconds(1772600767.0);

JSON usedImages() {
    return JSON::parse(R"([
        {"name":"Veltrane","path":"/Applications/Veltrane.app/Contents/MacOS/Veltrane",
         "uuid":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
        {"name":"libsystem_kernel.dylib","path":"/usr/lib/system/libsystem_kernel.dylib",
         "uuid":"not-a-uuid"},
        {"name":"Other","path":"/Library/Frameworks/Other.framework/Other"},
        {"path":"/System/Library/Frameworks/AppKit.framework/AppKit"}
    ])");
}

JSON body(std::string captureTime) {
    JSON frames = JSON::parse(R"([
        {"imageIndex":0,"symbol":"main","imageOffset":4096},
        {"imageIndex":1,"symbol":"__pthread_kill","imageOffset":12.5},
        {"imageIndex":2,"symbol":"other","imageOffset":1},
        {"imageIndex":3,"imageOffset":-1},
        {"imageIndex":9}
    ])");
    JSON body = JSON::object();
    body["captureTime"] = std::move(captureTime);
    body["bundleInfo"] = JSON::parse(R"({"CFBundleIdentifier":"com.zantiva-technologies.veltrane",
        "CFBundleShortVersionString":"2.0 jane@example.com","CFBundleVersion":""})");
    body["exception"] = JSON::parse(R"({"type":"EXC_CRASH","signal":"SIGABRT"})");
    body["termination"] = JSON::parse(R"({"namespace":"SIGNAL","code":6})");
    body["faultingThread"] = 1;
    body["threads"] = JSON::array({JSON::object(), JSON{{"frames", frames}}});
    body["usedImages"] = usedImages();
    body["lastExceptionBacktrace"] = JSON::parse(R"([{"imageIndex":0,"symbol":"abort"}])");
    return body;
}

JSON header() {
    return JSON{{"bundleID", std::string(bundleID)},
                {"bug_type", "309"},
                {"timestamp", "2026-03-04 05:00:00.000 +0000"}};
}

std::string report(const JSON& header, const JSON& body) {
    return header.dump() + "\n" + body.dump();
}

std::optional<VeltraneCrashSummary> parse(const std::string& bytes) {
    const Data data = dataFromString(bytes);
    return VeltraneCrashSummary::parse(data, bundleID, now);
}

TEST(CrashReport, ParsesAndSanitisesASummary) {
    const auto summary = parse(report(header(), body("2026-03-04 04:06:07.250 -0100")));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->capturedAt, "2026-03-04T05:06:07.250Z");
    EXPECT_EQ(summary->appVersion, "2.0 [redacted email]");
    EXPECT_EQ(summary->appBuild, std::nullopt); // sanitises to nothing
    EXPECT_EQ(summary->exceptionType, "EXC_CRASH");
    EXPECT_EQ(summary->signal, "SIGABRT");
    EXPECT_EQ(summary->terminationNamespace, "SIGNAL");
    EXPECT_EQ(summary->terminationCode, "6");
    EXPECT_EQ(summary->faultFrames,
              (std::vector<VeltraneCrashFrame>{
                  {"Veltrane", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "main", 4096},
                  {"libsystem_kernel.dylib", std::nullopt, "__pthread_kill", std::nullopt},
                  {"system image", std::nullopt, std::nullopt, std::nullopt},
              }));
    ASSERT_EQ(summary->exceptionFrames.size(), 1u);
    EXPECT_EQ(summary->exceptionFrames[0].symbol, "abort");

    const std::string json = encodeToString(*summary);
    EXPECT_EQ(decodeFromString<VeltraneCrashSummary>(json), *summary);
    EXPECT_EQ(json.find("jane"), std::string::npos);
    EXPECT_EQ(json.find("Other"), std::string::npos);
}

TEST(CrashReport, ReportsThatAreSkipped) {
    const auto withHeader = [](const char* key, JSON value) {
        JSON h = header();
        h[key] = std::move(value);
        return report(h, body("2026-03-04T05:00:00Z"));
    };
    const auto withBody = [](const char* key, JSON value) {
        JSON b = body("2026-03-04T05:00:00Z");
        b[key] = std::move(value);
        return report(header(), b);
    };
    JSON unparsableCapture = body("yesterday");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no line feed", header().dump()},
        {"empty header", "{}\n" + body("2026-03-04T05:00:00Z").dump()},
        {"other bundle", withHeader("bundleID", "com.example.other")},
        {"bug type 310", withHeader("bug_type", "310")},
        {"bug type number", withHeader("bug_type", 309)},
        {"body bundle", withBody("bundleInfo", JSON{{"CFBundleIdentifier", "x"}})},
        {"future capture", withBody("captureTime", "2026-03-04T05:16:07Z")},
        {"old capture", withBody("captureTime", "2026-02-24T05:06:07Z")},
        {"unparsable capture", report(header(), unparsableCapture)},
        {"fault index = count", withBody("faultingThread", 2)},
        {"negative fault index", withBody("faultingThread", -1)},
        {"thread not object", withBody("threads", JSON::array({1, 2}))},
        {"no exception", withBody("exception", "EXC")},
        {"body not JSON", header().dump() + "\n{"},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(parse(bytes)) << name;
    }
    // The window ends are included, and the header's time serves when there is no capture time.
    EXPECT_TRUE(parse(withBody("captureTime", "2026-03-04T05:11:07Z")));
    EXPECT_TRUE(parse(withBody("captureTime", "2026-02-25T05:06:07.000Z")));
    JSON noCapture = body("");
    noCapture.erase("captureTime");
    const auto fromHeader = parse(report(header(), noCapture));
    ASSERT_TRUE(fromHeader);
    EXPECT_EQ(fromHeader->capturedAt, "2026-03-04T05:00:00.000Z");
}

TEST(CrashReport, CaptureDateForms) {
    EXPECT_EQ(parseCrashReportDate("2026-03-04T05:06:07.5Z"), fromUnixSeconds(1772600767.5));
    EXPECT_EQ(parseCrashReportDate("2026-03-04T06:06:07+01:00"), now);
    EXPECT_EQ(parseCrashReportDate("2026-03-04 05:06:07.000 +0000"), now);
    EXPECT_EQ(parseCrashReportDate("2026-03-04 05:06:07 +0000"), std::nullopt);
    EXPECT_EQ(parseCrashReportDate(std::nullopt), std::nullopt);
}

class CrashEvidenceTest : public ::testing::Test {
protected:
    Sandbox sandbox;
    std::filesystem::path folder = sandbox.makeDirectory("DiagnosticReports");

    std::filesystem::path write(const std::string& name, const std::string& content,
                                Date modified = now - 1h) {
        const auto path = sandbox.writeFile("DiagnosticReports/" + name, content);
        const timeval times[2] = {{static_cast<time_t>(toUnixSeconds(modified)), 0},
                                  {static_cast<time_t>(toUnixSeconds(modified)), 0}};
        EXPECT_EQ(::utimes(path.c_str(), times), 0);
        return path;
    }
};

TEST_F(CrashEvidenceTest, MissingFolderIsUnavailable) {
    const auto evidence = VeltraneCrashEvidence::collect(sandbox / "absent", bundleID, now);
    EXPECT_EQ(evidence.availability, Availability::unavailable);
    EXPECT_TRUE(evidence.reports.empty());
    EXPECT_EQ(encodeToString(evidence), R"({"availability":"unavailable","reports":[]})");
}

TEST_F(CrashEvidenceTest, OnlyOwnRecentIPSFilesCount) {
    const std::string valid = report(header(), body("2026-03-04T05:00:00Z"));
    JSON otherHeader = header();
    otherHeader["bundleID"] = "com.example.other";
    write("Other-2026.ips", valid);
    write("Veltrane-2026.crash", valid);
    write("veltrane-2026.ips", valid);
    write(".Veltrane-hidden.ips", valid);
    write("Veltrane-other.ips", report(otherHeader, body("2026-03-04T05:00:00Z")));
    write("Veltrane-old.ips", valid, now - 8 * 24h);
    write("Veltrane-empty.ips", "");
    std::filesystem::create_directory(folder / "Veltrane-folder.ips");
    std::filesystem::create_symlink(folder / "Other-2026.ips", folder / "Veltrane-link.ips");
    EXPECT_EQ(VeltraneCrashEvidence::collect(folder, bundleID, now).availability,
              Availability::notFound);

    write("Veltrane-Good.IPS", valid);
    const auto evidence = VeltraneCrashEvidence::collect(folder, bundleID, now);
    EXPECT_EQ(evidence.availability, Availability::available);
    EXPECT_EQ(evidence.reports.size(), 1u);
}

TEST_F(CrashEvidenceTest, OversizedReportMakesItUnavailable) {
    write("Veltrane-big.ips", std::string(3'000'000, 'x'));
    EXPECT_EQ(VeltraneCrashEvidence::collect(folder, bundleID, now).availability,
              Availability::unavailable);
    write("Veltrane-good.ips", report(header(), body("2026-03-04T05:00:00Z")));
    EXPECT_EQ(VeltraneCrashEvidence::collect(folder, bundleID, now).availability,
              Availability::available);
}

TEST_F(CrashEvidenceTest, ReadsTheTwentyNewestAndKeepsThreeNewestCaptures) {
    // File i is modified i minutes ago; its capture time runs the other way, so the newest
    // captures are in the files that are read last.
    for (int i = 0; i < 25; ++i) {
        const Date captured = now - 2h + std::chrono::minutes(i);
        write("Veltrane-" + std::to_string(i) + ".ips",
              report(header(), body(formatISO8601(captured, false))),
              now - std::chrono::minutes(i));
    }
    const auto evidence = VeltraneCrashEvidence::collect(folder, bundleID, now);
    EXPECT_EQ(evidence.availability, Availability::available);
    ASSERT_EQ(evidence.reports.size(), 3u);
    // Files 20 to 24 are not read, so the newest capture comes from file 19.
    EXPECT_EQ(evidence.reports[0].capturedAt, formatISO8601(now - 2h + 19min, true));
    EXPECT_EQ(evidence.reports[1].capturedAt, formatISO8601(now - 2h + 18min, true));
    EXPECT_EQ(evidence.reports[2].capturedAt, formatISO8601(now - 2h + 17min, true));
}

} // namespace
} // namespace veltrane
