#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ApplicationInspection.h"

#include "tests/Scanning/InspectionTestSupport.h"
#include "tests/support/NamedPipe.h"

namespace veltrane {
namespace {

using testing::makeApplicationBundle;
using testing::makeNamedPipe;
using testing::Sandbox;

// One writable bundle in a scanned folder must not stall the scan: a named pipe where the
// Info.plist or the main executable belongs is treated as an unreadable file.
TEST(SpecialFileBundleTest, NamedPipesInABundleAreRefusedWithoutStallingTheScan) {
    const Sandbox sandbox;
    sandbox.makeDirectory("Apps/PipeInfo.app/Contents/MacOS");
    sandbox.writeFile("Apps/PipeInfo.app/Contents/MacOS/main", testing::intel64MachOHeader());
    const auto infoPipe = makeNamedPipe(sandbox / "Apps/PipeInfo.app/Contents/Info.plist");
    const URL pipeInfo = testing::folderURL(sandbox / "Apps/PipeInfo.app");

    const URL pipeExecutable = makeApplicationBundle(
        sandbox, "Apps/PipeExecutable.app",
        {{"CFBundleIdentifier", "com.example.pipe"}, {"CFBundleExecutable", "main"}}, "");
    sandbox.makeDirectory("Apps/PipeExecutable.app/Contents/MacOS");
    const auto executablePipe =
        makeNamedPipe(sandbox / "Apps/PipeExecutable.app/Contents/MacOS/main");

    const URL plain =
        makeApplicationBundle(sandbox, "Apps/Plain.app", {{"CFBundleIdentifier", "com.example"}});

    const ApplicationInspector inspector;
    ApplicationInspectionBatchResult batch;
    const bool returned = testing::returnsWithoutWaitingOnPipes({infoPipe, executablePipe}, [&] {
        batch =
            inspector.inspectCandidateBundles({pipeInfo, pipeExecutable, plain}, {}, {}, {}, {});
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(batch.processedCount, 3);
    // An Info.plist that cannot be read leaves the bundle without its identity, as a damaged one
    // does.
    ASSERT_TRUE(batch.itemsByPath.contains(pipeInfo.path()));
    EXPECT_EQ(batch.itemsByPath.at(pipeInfo.path()).bundleIdentifier, "Unknown");
    ASSERT_TRUE(batch.itemsByPath.contains(pipeExecutable.path()));
    EXPECT_EQ(batch.itemsByPath.at(pipeExecutable.path()).bundleIdentifier, "com.example.pipe");
    EXPECT_TRUE(batch.itemsByPath.at(pipeExecutable.path()).architectures.empty());
    ASSERT_TRUE(batch.itemsByPath.contains(plain.path()));
    EXPECT_EQ(batch.itemsByPath.at(plain.path()).architectures,
              std::vector<std::string>{"Intel 64-bit"});
}

} // namespace
} // namespace veltrane
