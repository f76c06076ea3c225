#include "Veltrane/Services/ReviewedSniffnetWrapper.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Support/Digests.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

class ReviewedSniffnetWrapperTest : public ::testing::Test {
protected:
    ReviewedSniffnetWrapperTest() {
        root = fs::canonical(sandbox.path());
        sandbox.writeFile("Monitor.app/Contents/MacOS/wrapper.sh", script);
        sandbox.writeFile("Monitor.app/Contents/MacOS/sniffnet", "binary");
        bundle = testing::folderURL(root / "Monitor.app");
    }

    [[nodiscard]] std::optional<URL> recognise() const {
        return isReviewedSniffnetWrapper(bundle, info, pins);
    }

    const std::string script = "#!/bin/sh\nexec ./sniffnet\n";
    testing::Sandbox sandbox;
    fs::path root;
    URL bundle = testing::folderURL("/");
    PropertyListValue::Dictionary info{{"CFBundleIdentifier", "org.example.monitor"},
                                       {"CFBundleExecutable", "wrapper.sh"}};
    ReviewedWrapperScriptPins pins{"org.example.monitor", sha256HexDigest(sha256(script))};
};

TEST_F(ReviewedSniffnetWrapperTest, TheReviewedScriptLeadsToTheRealExecutable) {
    EXPECT_EQ(recognise(), bundle.appendingPathComponent("Contents/MacOS/sniffnet"));
    EXPECT_EQ(isReviewedSniffnetWrapper(bundle, info), std::nullopt) << "no reviewed values yet";
    info["CFBundleExecutable"] = "sniffnet";
    EXPECT_EQ(recognise(), std::nullopt);
}

TEST_F(ReviewedSniffnetWrapperTest, ChangedOrMisplacedFilesAreNotRecognised) {
    sandbox.writeFile("Monitor.app/Contents/MacOS/wrapper.sh", script + "# changed\n");
    EXPECT_EQ(recognise(), std::nullopt);

    // A script past 4096 bytes is refused even with the matching digest.
    const std::string longScript = script + std::string(4097, '#');
    sandbox.writeFile("Monitor.app/Contents/MacOS/wrapper.sh", longScript);
    pins.scriptSHA256 = sha256HexDigest(sha256(longScript));
    EXPECT_EQ(recognise(), std::nullopt);

    sandbox.writeFile("Monitor.app/Contents/MacOS/wrapper.sh", script);
    pins.scriptSHA256 = sha256HexDigest(sha256(script));
    sandbox.writeFile("elsewhere/sniffnet", "binary");
    fs::remove(root / "Monitor.app/Contents/MacOS/sniffnet");
    fs::create_symlink(root / "elsewhere/sniffnet", root / "Monitor.app/Contents/MacOS/sniffnet");
    EXPECT_EQ(recognise(), std::nullopt);
    fs::remove(root / "Monitor.app/Contents/MacOS/sniffnet");
    sandbox.makeDirectory("Monitor.app/Contents/MacOS/sniffnet");
    EXPECT_EQ(recognise(), std::nullopt);
}

} // namespace
} // namespace veltrane
