#include <atomic>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Scanning/InspectionCaches.h"

#include "tests/Scanning/InspectionTestSupport.h"

namespace veltrane {
namespace {

using testing::makeApplicationBundle;
using testing::Sandbox;
using Status = AppInventoryItem::SigningStatus;

const Date someDate = Date(std::chrono::seconds(1'700'000'000));

TEST(InspectionCachesTest, InfoDictionaryIsReloadedOnlyWhenThePlistFileChanges) {
    Sandbox sandbox;
    const URL bundle = makeApplicationBundle(sandbox, "A.app", {{"CFBundleIdentifier", "com.a"}});
    ApplicationInfoDictionaryCache cache;
    int loads = 0;
    auto loader = [&] {
        ++loads;
        return readInfoDictionary(bundle);
    };
    std::vector<InspectionCacheStatus> statuses;
    auto status = [&](InspectionCacheStatus value) { statuses.push_back(value); };

    const auto first = captureInfoDictionaryFingerprint(bundle);
    ASSERT_TRUE(first);
    const auto info = cache.cachedInfoDictionary(bundle, *first, status, loader);
    ASSERT_TRUE(info);
    EXPECT_EQ(*infoText(*info, "CFBundleIdentifier"), "com.a");
    // A hit hands out the stored dictionary itself, never a copy of it.
    EXPECT_EQ(cache.cachedInfoDictionary(bundle, *first, status, loader).get(), info.get());
    EXPECT_EQ(loads, 1);

    // Same content, new modification time.
    const auto plist = sandbox / "A.app" / "Contents" / "Info.plist";
    std::filesystem::last_write_time(plist, std::filesystem::last_write_time(plist) +
                                                std::chrono::seconds(5));
    const auto touched = captureInfoDictionaryFingerprint(bundle);
    ASSERT_TRUE(touched);
    EXPECT_NE(*touched, *first);
    EXPECT_TRUE(cache.cachedInfoDictionary(bundle, *touched, status, loader));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(statuses, (std::vector{InspectionCacheStatus::miss, InspectionCacheStatus::hit,
                                     InspectionCacheStatus::miss}));

    // A failed read is cached like any other answer.
    ApplicationInfoDictionaryCache other;
    auto failing = [&] {
        ++loads;
        return std::optional<PropertyListValue::Dictionary>();
    };
    EXPECT_FALSE(other.cachedInfoDictionary(bundle, *first, {}, failing));
    EXPECT_FALSE(other.cachedInfoDictionary(bundle, *first, {}, failing));
    EXPECT_EQ(loads, 3);
}

TEST(InspectionCachesTest, NoFingerprintWithoutAnInfoPlist) {
    Sandbox sandbox;
    sandbox.makeDirectory("Empty.app/Contents");
    EXPECT_FALSE(captureInfoDictionaryFingerprint(testing::folderURL(sandbox / "Empty.app")));
}

SigningInformation signedAs(std::optional<std::string> identifier,
                            std::optional<std::string> team) {
    SigningInformation information;
    information.identifier = std::move(identifier);
    information.teamIdentifier = std::move(team);
    return information;
}

TEST(InspectionCachesTest, DefaultSigningEvaluation) {
    Sandbox sandbox;
    const URL bundle = makeApplicationBundle(
        sandbox, "Topaz.app", {{"CFBundleShortVersionString", "3.0"}, {"CFBundleVersion", "300"}});
    struct Case {
        const char* name;
        std::optional<SigningInformation> information;
        bool valid;
        std::optional<bool> testFlight;
        std::string topazTeam;
        bool topazVerified;
        SigningInfo expected;
    };
    const std::vector<Case> cases = {
        {"no static code", std::nullopt, true, false, "", false, {Status::unknown, {}, false}},
        {"no signing identifier",
         signedAs(std::nullopt, "TEAM000001"),
         true,
         false,
         "",
         false,
         {Status::unsigned_, {}, false}},
        {"invalid",
         signedAs("com.x", "TEAM000001"),
         false,
         false,
         "",
         false,
         {Status::invalid, "TEAM000001", false}},
        {"valid",
         signedAs("com.x", "TEAM000001"),
         true,
         false,
         "",
         false,
         {Status::valid, "TEAM000001", false}},
        {"testflight",
         signedAs("com.x", "TEAM000001"),
         true,
         true,
         "",
         false,
         {Status::valid, "TEAM000001", true}},
        {"requirement unavailable",
         signedAs("com.x", "TEAM000001"),
         true,
         std::nullopt,
         "",
         false,
         {Status::valid, "TEAM000001", false}},
        {"photo enhancer, other team",
         signedAs("com.topazlabs.TopazPhotoAI", "OTHERTEAM1"),
         false,
         false,
         "TOPAZTEAM1",
         true,
         {Status::invalid, "OTHERTEAM1", false}},
        {"photo enhancer, verified installer copy",
         signedAs("com.topazlabs.TopazPhotoAI", "TOPAZTEAM1"),
         false,
         false,
         "TOPAZTEAM1",
         true,
         {Status::managed, "TOPAZTEAM1", false}},
        {"photo enhancer, publisher team not configured",
         signedAs("com.topazlabs.TopazPhotoAI", "TOPAZTEAM1"),
         false,
         false,
         "",
         true,
         {Status::invalid, "TOPAZTEAM1", false}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StaticCodeSigningServices services;
        services.signingInformation = [&](const URL&) { return testCase.information; };
        services.checkValidity = [&](const URL&, SignatureValidationMode) {
            return testCase.valid;
        };
        services.satisfiesTestFlightRequirement = [&](const URL&) { return testCase.testFlight; };
        services.topazLabsTeamIdentifier = testCase.topazTeam;
        std::string seenVersions;
        services.isVerifiedTopazPhotoAIInstallation = [&](const URL&, std::string_view version,
                                                          std::string_view build) {
            seenVersions = std::string(version) + "/" + std::string(build);
            return testCase.topazVerified;
        };
        EXPECT_EQ(evaluateSigningInfo(bundle, SignatureValidationMode::basic, services),
                  testCase.expected);
        if (testCase.expected.status == Status::managed) {
            EXPECT_EQ(seenVersions, "3.0/300");
        }
    }
}

TEST(InspectionCachesTest, ValidationModeReachesTheValidityCheck) {
    std::vector<SignatureValidationMode> modes;
    StaticCodeSigningServices services;
    services.signingInformation = [](const URL&) { return signedAs("com.x", "TEAM000001"); };
    services.checkValidity = [&](const URL&, SignatureValidationMode mode) {
        modes.push_back(mode);
        return true;
    };
    const URL bundle = URL::fileURL("/nowhere/X.app", true);
    (void)evaluateSigningInfo(bundle, SignatureValidationMode::basic, services);
    (void)evaluateSigningInfo(bundle, SignatureValidationMode::full, services);
    EXPECT_EQ(modes, (std::vector{SignatureValidationMode::basic, SignatureValidationMode::full}));
}

TEST(InspectionCachesTest, LinuxReaderKnowsNoSignature) {
    Sandbox sandbox;
    const URL bundle = makeApplicationBundle(sandbox, "A.app", {{"CFBundleIdentifier", "com.a"}});
    const LinuxStaticCodeSignatureReader reader;
    EXPECT_EQ(evaluateSigningInfo(bundle, SignatureValidationMode::full,
                                  staticCodeSigningServices(reader)),
              (SigningInfo{Status::unknown, std::nullopt, false}));
}

TEST(InspectionCachesTest, ArchitecturesAreComputedOncePerUnchangedBundle) {
    Sandbox sandbox;
    const URL bundle = makeApplicationBundle(sandbox, "A.app", {{"CFBundleIdentifier", "com.a"}});
    const URL bare = makeApplicationBundle(sandbox, "Bare.app", {{"CFBundleIdentifier", "b"}}, "");
    const LinuxStaticCodeSignatureReader reader;
    const CodeSigningInspector inspector(reader);
    ApplicationArchitecturesCache cache;
    int computations = 0;
    auto computeFor = [&](const URL& url) {
        return [&, url] {
            ++computations;
            return computeBundleArchitectures(url, *readInfoDictionary(url), inspector);
        };
    };
    std::vector<InspectionCacheStatus> statuses;
    auto status = [&](InspectionCacheStatus value) { statuses.push_back(value); };

    EXPECT_EQ(cache.architectures(bundle, someDate, status, computeFor(bundle)),
              std::vector<std::string>{"Intel 64-bit"});
    EXPECT_EQ(cache.architectures(bundle, someDate, status, computeFor(bundle)),
              std::vector<std::string>{"Intel 64-bit"});
    // A bundle without a main executable has no labels, cached like any other result.
    EXPECT_TRUE(cache.architectures(bare, someDate, status, computeFor(bare)).empty());
    EXPECT_TRUE(cache.architectures(bare, someDate, status, computeFor(bare)).empty());
    EXPECT_EQ(computations, 2);
    // Another modification date is a miss.
    (void)cache.architectures(bundle, someDate + std::chrono::seconds(1), status,
                              computeFor(bundle));
    EXPECT_EQ(computations, 3);
    EXPECT_EQ(statuses, (std::vector{InspectionCacheStatus::miss, InspectionCacheStatus::hit,
                                     InspectionCacheStatus::miss, InspectionCacheStatus::hit,
                                     InspectionCacheStatus::miss}));
}

TEST(InspectionCachesTest, BundleFileSizeCountsRegularFilesOnly) {
    Sandbox sandbox;
    sandbox.writeFile("A.app/Contents/Info.plist", "12345");
    sandbox.writeFile("A.app/Contents/.hidden", "123");
    sandbox.writeFile("A.app/Contents/Resources/deep/file", "1234567890");
    std::filesystem::create_symlink(sandbox / "A.app/Contents/Resources/deep/file",
                                    sandbox / "A.app/Contents/link");
    std::filesystem::create_directory_symlink(sandbox / "A.app/Contents/Resources",
                                              sandbox / "A.app/Contents/linkedFolder");
    EXPECT_EQ(computeBundleFileSize(testing::folderURL(sandbox / "A.app")), 18);
    sandbox.makeDirectory("Empty.app");
    EXPECT_EQ(computeBundleFileSize(testing::folderURL(sandbox / "Empty.app")), 0);
    EXPECT_FALSE(computeBundleFileSize(testing::folderURL(sandbox / "Missing.app")));
}

TEST(InspectionCachesTest, FileSizeCacheComparesDatesAndCounts) {
    Sandbox sandbox;
    sandbox.writeFile("A.app/Contents/Info.plist", "12345");
    const URL bundle = testing::folderURL(sandbox / "A.app");
    ApplicationFileSizeCache cache;
    int computations = 0;
    auto compute = [&]() -> std::optional<std::int64_t> {
        ++computations;
        return 5;
    };
    EXPECT_EQ(cache.fileSize(bundle, std::nullopt, compute), (ApplicationFileSizeResult{5, false}));
    EXPECT_EQ(cache.fileSize(bundle, std::nullopt, compute), (ApplicationFileSizeResult{5, true}));
    // A date never equals an absent one.
    EXPECT_EQ(cache.fileSize(bundle, someDate, compute), (ApplicationFileSizeResult{5, false}));
    EXPECT_EQ(cache.fileSize(bundle, someDate, compute), (ApplicationFileSizeResult{5, true}));
    EXPECT_EQ(computations, 2);
    EXPECT_EQ(cache.hits(), 2);
    EXPECT_EQ(cache.misses(), 2);

    // The calculator reads the bundle's own date when given none.
    auto shared = std::make_shared<ApplicationFileSizeCache>();
    const ApplicationFileSizeCalculator calculator(shared);
    EXPECT_EQ(calculator.fileSize(bundle, std::nullopt), (ApplicationFileSizeResult{5, false}));
    EXPECT_EQ(calculator.fileSize(bundle, std::nullopt), (ApplicationFileSizeResult{5, true}));
}

TEST(InspectionCachesTest, KeyPathResolvesLinks) {
    Sandbox sandbox;
    sandbox.makeDirectory("Real.app");
    std::filesystem::create_directory_symlink(sandbox / "Real.app", sandbox / "Link.app");
    EXPECT_EQ(inspectionCacheKeyPath(testing::folderURL(sandbox / "Link.app")),
              inspectionCacheKeyPath(testing::folderURL(sandbox / "Real.app")));
}

} // namespace
} // namespace veltrane
