#include "Veltrane/Catalog/CatalogPackagePayloadVerification.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/TimerThread.h"

#include "tests/support/FakeTool.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

const Date now = *parseISO8601("2026-03-05T12:00:00Z", false);

std::string checkedAt(std::chrono::seconds offsetFromNow) {
    return formatISO8601(now + offsetFromNow, false);
}

// A well-formed developer-signed record for a component at `installedPath`, checked an hour ago.
CatalogPackagePayload payloadAt(std::string installedPath) {
    CatalogPackagePayload payload;
    payload.schemaVersion = 1;
    payload.publisherAuthority = "developer_id";
    payload.teamIdentifier = "ABCDE12345";
    payload.bundleIdentifier = "com.example.synth";
    payload.installedPath = std::move(installedPath);
    payload.packageReceiptIdentifier = "com.example.pkg.synth";
    payload.packageIdentifier = "com.example.pkg.synth";
    payload.payloadPath = "Library/Audio/Plug-Ins/Components/Synth.component";
    payload.versionAxis = "bundle";
    payload.version = "2.1";
    payload.build = "2100";
    payload.checkedAt = checkedAt(-1h);
    payload.artifactURL = "https://downloads.example.com/Synth-2.1.pkg";
    payload.artifactSHA256 = std::string(64, 'a');
    return payload;
}

AudioPluginVariant variantAt(const std::filesystem::path& bundle) {
    return AudioPluginVariant{.url = URL::fileURL(bundle, true),
                              .format = "AU",
                              .name = "Synth",
                              .bundleIdentifier = "com.example.synth",
                              .version = "2.1",
                              .build = "2100",
                              .feedURL = std::nullopt,
                              .teamIdentifier = "ABCDE12345",
                              .isAppleSoftware = false,
                              .packageReceiptIdentifiers = {"com.example.pkg.synth"}};
}

class PackagePayloadMatchTest : public ::testing::Test {
protected:
    testing::Sandbox sandbox;
    std::filesystem::path bundle = sandbox.path() / "Components" / "Synth.component";
    CatalogPackagePayload payload;
    AudioPluginVariant variant = variantAt(bundle);

    void SetUp() override {
        std::filesystem::create_directories(bundle);
        payload = payloadAt(bundle.string());
    }

    [[nodiscard]] bool matches() const { return matchesInstalledVariant(payload, variant, now); }
};

TEST_F(PackagePayloadMatchTest, WellFormedRecordMatchesTheInstalledBundle) {
    EXPECT_TRUE(matches());
    payload.checkedAt = formatISO8601(now - 2h, true);
    EXPECT_TRUE(matches()) << "fractional seconds are read too";
}

TEST_F(PackagePayloadMatchTest, RecordFieldsThatBreakTheFormatNeverMatch) {
    struct Case {
        const char* name;
        std::function<void(CatalogPackagePayload&)> change;
        bool matches;
    };
    const Case cases[] = {
        {"schema 2", [](auto& p) { p.schemaVersion = 2; }, false},
        {"axis in other case", [](auto& p) { p.versionAxis = "Bundle"; }, false},
        {"empty build", [](auto& p) { p.build.clear(); }, false},
        {"empty package identifier", [](auto& p) { p.packageIdentifier.clear(); }, false},
        {"absolute payload path", [](auto& p) { p.payloadPath = "/Library/X.component"; }, false},
        {"trailing slash", [](auto& p) { p.payloadPath = "Library/X.component/"; }, false},
        {"double slash", [](auto& p) { p.payloadPath = "Library//X.component"; }, false},
        {"leading dot step", [](auto& p) { p.payloadPath = "./Library/X.component"; }, false},
        {"dot-dot step", [](auto& p) { p.payloadPath = "Library/../X.component"; }, false},
        {"digest of 63", [](auto& p) { p.artifactSHA256 = std::string(63, 'a'); }, false},
        {"digest of 65", [](auto& p) { p.artifactSHA256 = std::string(65, 'a'); }, false},
        {"digest with g", [](auto& p) { p.artifactSHA256 = std::string(63, 'a') + "g"; }, false},
        {"upper-case digest", [](auto& p) { p.artifactSHA256 = std::string(64, 'F'); }, true},
        {"full-width digits",
         [](auto& p) {
             p.artifactSHA256.clear();
             for (int i = 0; i < 64; ++i) {
                 p.artifactSHA256 += "\xEF\xBC\x91"; // FULLWIDTH DIGIT ONE
             }
         },
         true},
        {"http package", [](auto& p) { p.artifactURL = "http://downloads.example.com/a.pkg"; },
         false},
        {"capital HTTPS", [](auto& p) { p.artifactURL = "HTTPS://downloads.example.com/a.pkg"; },
         true},
        {"unreadable check time", [](auto& p) { p.checkedAt = "2026-03-05 11:00:00"; }, false},
        {"checked 23 hours ago", [](auto& p) { p.checkedAt = checkedAt(-23h); }, true},
        {"checked 25 hours ago", [](auto& p) { p.checkedAt = checkedAt(-25h); }, false},
        {"stamped 4 minutes ahead", [](auto& p) { p.checkedAt = checkedAt(4min); }, true},
        {"stamped 6 minutes ahead", [](auto& p) { p.checkedAt = checkedAt(6min); }, false},
        {"other bundle identifier case", [](auto& p) { p.bundleIdentifier = "com.example.Synth"; },
         false},
        {"unknown authority", [](auto& p) { p.publisherAuthority = "mac_app_store"; }, false},
        {"no receipt needed", [](auto& p) { p.packageReceiptIdentifier.reset(); }, true},
        {"receipt not owned", [](auto& p) { p.packageReceiptIdentifier = "com.other.pkg"; }, false},
    };
    for (const auto& c : cases) {
        payload = payloadAt(bundle.string());
        c.change(payload);
        EXPECT_EQ(matches(), c.matches) << c.name;
    }
}

TEST_F(PackagePayloadMatchTest, VariantMustBeTheVerifiedBundleAtTheInstalledPath) {
    variant.version = "Unknown";
    EXPECT_FALSE(matches());
    variant = variantAt(bundle);
    variant.build.clear();
    EXPECT_FALSE(matches());

    variant = variantAt(bundle);
    variant.teamIdentifier.reset();
    EXPECT_FALSE(matches()) << "a developer record needs the signature's team";
    variant.teamIdentifier = "ZZZZZ99999";
    EXPECT_FALSE(matches());

    const auto link = sandbox.path() / "Linked.component";
    std::filesystem::create_directory_symlink(bundle, link);
    variant = variantAt(link);
    payload.installedPath = link.string();
    EXPECT_FALSE(matches()) << "a path through a symbolic link is another place";
}

TEST_F(PackagePayloadMatchTest, AppleRecordsNeedAReceiptNoTeamAndAppleCode) {
    payload.publisherAuthority = "apple";
    payload.teamIdentifier.reset();
    variant.teamIdentifier.reset();
    EXPECT_FALSE(matches()) << "not Apple software";
    variant.isAppleSoftware = true;
    EXPECT_TRUE(matches());

    payload.teamIdentifier = "ABCDE12345";
    EXPECT_FALSE(matches()) << "an Apple record names no team";
    payload.teamIdentifier.reset();
    payload.packageReceiptIdentifier.reset();
    EXPECT_FALSE(matches()) << "an Apple record names its receipt";
}

TEST(PackagePayloadEntryMatchTest, EntryMustAnnounceTheRecordsReleaseTeamAndConfidence) {
    const CatalogPackagePayload payload = payloadAt("/Library/Audio/Synth.component");
    CatalogEntry entry;
    entry.latestVersion = "2.1";
    entry.latestBuild = "2100";
    entry.expectedTeamIdentifier = "ABCDE12345";
    EXPECT_TRUE(matchesCatalogEntry(payload, entry));

    entry.minimumConfidence = 0;
    EXPECT_FALSE(matchesCatalogEntry(payload, entry)) << "no confidence counts as -1";
    entry.catalogConfidence = 0;
    EXPECT_TRUE(matchesCatalogEntry(payload, entry));

    CatalogEntry other = entry;
    other.latestBuild.reset();
    EXPECT_FALSE(matchesCatalogEntry(payload, other));
    other = entry;
    other.latestVersion = "2.2";
    EXPECT_FALSE(matchesCatalogEntry(payload, other));

    CatalogPackagePayload teamless = payload;
    teamless.teamIdentifier.reset();
    EXPECT_FALSE(matchesCatalogEntry(teamless, entry)) << "the entry expects a team";
    entry.expectedTeamIdentifier.reset();
    EXPECT_TRUE(matchesCatalogEntry(teamless, entry));
}

std::string receiptAnswer(const std::string& path, const std::string& pathInfo) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>path</key><string>)" +
           path + "</string><key>path-info</key>" + pathInfo + "</dict></plist>";
}

class PackageReceiptQueryTest : public ::testing::Test {
protected:
    testing::Sandbox sandbox;
    testing::LogCapture log;
    TimerThread timer;
    ProcessCommand runner{log, timer};
    testing::FakeTool pkgutil{sandbox, "pkgutil"};
    const std::string installedPath = "/Library/Audio/Plug-Ins/Components/Synth.component";
    const URL installedURL = URL::fileURL(installedPath, true);

    std::vector<std::string> query() {
        return packageReceiptIdentifiers(runner, installedURL, URL::fileURL(pkgutil.path(), false));
    }
    std::vector<std::string> load(std::stop_token stop = {}) {
        return loadPackageReceiptIdentifiers(runner, installedURL, stop,
                                             URL::fileURL(pkgutil.path(), false));
    }
};

TEST_F(PackageReceiptQueryTest, CollectsDistinctSortedIdentifiers) {
    pkgutil.printsAndExits(receiptAnswer(
        installedPath, "<array><dict><key>pkgid</key><string>com.b.pkg</string></dict>"
                       "<dict><key>pkg-version</key><string>1</string></dict>"
                       "<dict><key>pkgid</key><string>com.a.pkg</string></dict>"
                       "<dict><key>pkgid</key><string>com.b.pkg</string></dict></array>"));
    const std::vector<std::string> expected{"com.a.pkg", "com.b.pkg"};
    EXPECT_EQ(query(), expected);
    EXPECT_EQ(load(), expected);
    ASSERT_EQ(pkgutil.invocations().size(), 2U);
    EXPECT_EQ(pkgutil.invocations()[0],
              (std::vector<std::string>{"--file-info-plist", installedPath}));
}

TEST_F(PackageReceiptQueryTest, AnyUnusableAnswerGivesNoReceipts) {
    const std::string entry =
        "<array><dict><key>pkgid</key><string>com.a.pkg</string></dict></array>";
    struct Case {
        const char* name;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"non-zero exit", receiptAnswer(installedPath, entry), 1},
        {"another path", receiptAnswer(installedPath + "/", entry), 0},
        {"no path-info", receiptAnswer(installedPath, "<string>x</string>"), 0},
        {"path-info of texts", receiptAnswer(installedPath, "<array><string>x</string></array>"),
         0},
        {"not a property list", "pkgid: com.a.pkg", 0},
        {"oversized answer",
         receiptAnswer(installedPath, entry) +
             std::string(packageReceiptQueryMaximumOutputBytes, ' '),
         0},
    };
    for (const auto& c : cases) {
        pkgutil.printsAndExits(c.output, {}, c.status);
        EXPECT_TRUE(query().empty()) << c.name;
        EXPECT_TRUE(load().empty()) << c.name;
    }
}

TEST_F(PackageReceiptQueryTest, MissingToolGivesNoReceipts) {
    const URL missing = URL::fileURL(sandbox.path() / "no-such-tool", false);
    EXPECT_TRUE(packageReceiptIdentifiers(runner, installedURL, missing).empty());
    EXPECT_TRUE(loadPackageReceiptIdentifiers(runner, installedURL, {}, missing).empty());
}

TEST_F(PackageReceiptQueryTest, StoppedQueryThrowsCancellationInsteadOfAnEmptyAnswer) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW((void)load(source.get_token()), CancellationError);
    EXPECT_TRUE(pkgutil.invocations().empty()) << "nothing runs once stopped";
}

} // namespace
} // namespace veltrane
