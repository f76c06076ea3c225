#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ScanRootPlan.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

URL folderURL(const std::filesystem::path& path) {
    return URL::fileURL(path, true);
}

ScanRootEnvironment sandboxEnvironment(const std::filesystem::path& home) {
    ScanRootEnvironment environment;
    environment.home = folderURL(home);
    environment.volumes = std::make_shared<FakeVolumeEnumerator>(std::vector<MountedVolume>{});
    return environment;
}

std::vector<std::string> identifiersOf(const std::vector<ApplicationScanRoot>& plan) {
    std::vector<std::string> identifiers;
    for (const auto& root : plan) {
        identifiers.push_back(root.identifier);
    }
    return identifiers;
}

TEST(ScanRootLocation, LabelsFoldersByWhereTheyResolve) {
    testing::Sandbox sandbox;
    const auto home = sandbox.makeDirectory("home");
    sandbox.makeDirectory("outside");
    std::filesystem::create_directory_symlink(home / ".", sandbox / "outside/HomeLink");
    struct Case {
        std::filesystem::path folder;
        std::string_view location;
    };
    const Case cases[] = {
        {"/Applications", scan_root_location::sharedApplications},
        {"/Applications/", scan_root_location::sharedApplications},
        {"/Applications/Utilities", scan_root_location::other},
        {"/System/Applications", scan_root_location::system},
        {"/Volumes/Backup/Applications", scan_root_location::externalVolume},
        {home, scan_root_location::user},
        {home / "Applications", scan_root_location::user},
        {sandbox / "outside/HomeLink/Tools", scan_root_location::user},
        {sandbox / "home2", scan_root_location::other},
        {"/opt/apps", scan_root_location::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyScanRootLocation(folderURL(c.folder), folderURL(home)), c.location)
            << c.folder;
    }
}

TEST(ScanRootPlan, ExplicitRootsNumberCandidatesAndSkipDuplicatesWithAWarning) {
    testing::Sandbox sandbox;
    const auto home = sandbox.makeDirectory("home");
    const auto first = sandbox.makeDirectory("First");
    const auto system = sandbox.makeDirectory("System Apps");
    std::filesystem::create_directory_symlink(first, sandbox / "FirstLink");
    testing::LogCapture log;

    ScanRootPlanConfiguration configuration;
    configuration.explicitRoots =
        std::vector<URL>{folderURL(first), folderURL(sandbox / "FirstLink")};
    configuration.additionalRoots = {folderURL(sandbox / "Missing")};
    configuration.systemApplicationRoots = {folderURL(system)};
    configuration.includeSystemApplications = true;
    const auto plan = planScanRoots(configuration, log, sandboxEnvironment(home));

    const std::vector<ApplicationScanRoot> expected = {
        {"root-1", ApplicationScanRootKind::explicit_, "other", folderURL(first)},
        {"root-3", ApplicationScanRootKind::additional, "other", folderURL(sandbox / "Missing")},
        {"root-4", ApplicationScanRootKind::system, "other", folderURL(system)},
    };
    EXPECT_EQ(plan, expected);
    EXPECT_EQ(log.messages("scan-root"),
              (std::vector<std::string>{
                  "Root skipped; rootID=root-2; kind=explicit; location=other; reason=duplicate.",
                  "Root may be missing or inaccessible; rootID=root-3; kind=additional; "
                  "location=other; checking enumeration completeness.",
                  "Root plan prepared; configured=4; included=3; standardMissing=0; "
                  "standardDuplicates=0; additionalConfigured=1; includesSystemApplications=true.",
              }));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, LogLevel::warning);
    EXPECT_EQ(entries[1].level, LogLevel::warning);
    EXPECT_EQ(entries[2].level, LogLevel::info);

    // Present but empty explicit roots keep the defaults out; system roots only when included.
    configuration.explicitRoots = std::vector<URL>{};
    configuration.includeSystemApplications = false;
    log.clear();
    const auto onlyAdditional = planScanRoots(configuration, log, sandboxEnvironment(home));
    EXPECT_EQ(identifiersOf(onlyAdditional), std::vector<std::string>{"root-1"});
    EXPECT_EQ(onlyAdditional[0].kind, ApplicationScanRootKind::additional);
    EXPECT_TRUE(log.contains("scan-root", "configured=1; included=1;"));
    EXPECT_TRUE(log.contains("scan-root", "includesSystemApplications=false."));
}

TEST(ScanRootPlan, DefaultRootsDropMissingFoldersSilently) {
    testing::Sandbox sandbox;
    const auto home = sandbox.makeDirectory("home");
    const auto userApplications = sandbox.makeDirectory("home/Applications");
    const auto environment = sandboxEnvironment(home);
    testing::LogCapture log;

    ScanRootPlanConfiguration configuration;
    int providerCalls = 0;
    configuration.additionalRoots = {folderURL(sandbox / "Ignored")};
    // The provider replaces the stored additional roots. Its first folder repeats a default root,
    // its second is a missing default root given again as an additional one.
    configuration.additionalRootsProvider = [&] {
        ++providerCalls;
        return std::vector<URL>{folderURL(userApplications),
                                folderURL(home / "Library/Music/Scripts")};
    };
    const auto plan = planScanRoots(configuration, log, environment);
    EXPECT_EQ(providerCalls, 1);

    const auto defaults = defaultScanRoots(environment.home, std::nullopt, environment);
    std::size_t standardIncluded = 0;
    for (const auto& root : plan) {
        if (root.kind == ApplicationScanRootKind::standard) {
            ++standardIncluded;
            EXPECT_TRUE(std::filesystem::exists(root.url.path())) << root.url.path();
        }
    }
    ASSERT_GE(standardIncluded, 1u);
    const auto userRoot = std::find_if(plan.begin(), plan.end(), [&](const auto& root) {
        return root.url == folderURL(userApplications);
    });
    ASSERT_NE(userRoot, plan.end());
    EXPECT_EQ(userRoot->kind, ApplicationScanRootKind::standard);
    EXPECT_EQ(userRoot->location, "user");

    const auto duplicateID = "root-" + std::to_string(defaults.size() + 1);
    const auto missingID = "root-" + std::to_string(defaults.size() + 2);
    EXPECT_EQ(plan.back(),
              (ApplicationScanRoot{missingID, ApplicationScanRootKind::additional, "user",
                                   folderURL(home / "Library/Music/Scripts")}));
    const auto messages = log.messages("scan-root");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Root skipped; rootID=" + duplicateID +
                               "; kind=additional; location=user; reason=duplicate.");
    EXPECT_EQ(messages[1], "Root may be missing or inaccessible; rootID=" + missingID +
                               "; kind=additional; location=user; checking enumeration "
                               "completeness.");
    EXPECT_EQ(messages[2],
              "Root plan prepared; configured=" + std::to_string(defaults.size() + 2) +
                  "; included=" + std::to_string(standardIncluded + 1) +
                  "; standardMissing=" + std::to_string(defaults.size() - standardIncluded) +
                  "; standardDuplicates=0; additionalConfigured=2; "
                  "includesSystemApplications=false.");
}

} // namespace
} // namespace veltrane
