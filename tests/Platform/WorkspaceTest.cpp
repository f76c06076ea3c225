#include <filesystem>

#include <gtest/gtest.h>

#include "Veltrane/Platform/Workspace.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::Sandbox;

TEST(WorkspaceTest, BundleOfAnExecutableIsTheInnermostAppFolder) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/Applications/A.app/Contents/MacOS/a", "/Applications/A.app"},
        {"/Applications/A.app/Contents/Helpers/B.app/Contents/MacOS/b",
         "/Applications/A.app/Contents/Helpers/B.app"},
        {"/usr/bin/python3", std::nullopt},
        {"/opt/tool.app", std::nullopt},
        {"relative/A.app/x", std::nullopt},
    };
    for (const auto& [executable, bundle] : cases) {
        SCOPED_TRACE(executable);
        const auto found = applicationBundleOfExecutable(executable);
        EXPECT_EQ(found ? std::optional<std::string>(found->native()) : std::nullopt, bundle);
    }
}

TEST(WorkspaceTest, ListsProcessesThatRunFromABundle) {
    Sandbox sandbox;
    testing::writeInfoPlist(sandbox, "Apps/Editor.app/Contents/Info.plist",
                            {{"CFBundleIdentifier", "com.example.editor"}});
    const auto executable = sandbox.writeFile("Apps/Editor.app/Contents/MacOS/editor", "x");
    const auto plain = sandbox.writeFile("bin/tool", "x");
    const auto proc = sandbox.makeDirectory("proc");
    std::filesystem::create_directory(proc / "200");
    std::filesystem::create_symlink(executable, proc / "200" / "exe");
    std::filesystem::create_directory(proc / "100");
    std::filesystem::create_symlink(executable.native() + " (deleted)", proc / "100" / "exe");
    std::filesystem::create_directory(proc / "300");
    std::filesystem::create_symlink(plain, proc / "300" / "exe");
    std::filesystem::create_directory(proc / "400"); // no executable: a kernel thread
    std::filesystem::create_directory(proc / "self");

    const LinuxWorkspace workspace(proc);
    const auto applications = workspace.runningApplications();
    const URL bundle = URL::fileURL(sandbox / "Apps/Editor.app", true);
    EXPECT_EQ(applications, (std::vector<RunningApplication>{{100, bundle, "com.example.editor"},
                                                             {200, bundle, "com.example.editor"}}));

    EXPECT_TRUE(LinuxWorkspace(sandbox / "missing").runningApplications().empty());
}

TEST(WorkspaceTest, ThisMachineListsWithoutFailing) {
    // Whatever runs here, every listed process has a bundle.
    for (const auto& application : LinuxWorkspace().runningApplications()) {
        EXPECT_TRUE(application.bundleURL);
    }
}

} // namespace
} // namespace veltrane
