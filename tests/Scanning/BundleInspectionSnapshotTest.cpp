#include "Veltrane/Scanning/BundleInspectionSnapshot.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Platform/BundleInfo.h"

#include "tests/Scanning/InspectionTestSupport.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::folderURL;
using testing::makeApplicationBundle;
using testing::Sandbox;
using testing::writeInfoPlist;

// The snapshot answers containment as resolving both paths in full does, for locations that are
// plain, missing, redirected by links inside or out, or spelled with "..".
TEST(BundleInspectionSnapshotTest, ContainmentAgreesWithFullResolution) {
    Sandbox sandbox;
    const URL bundle = makeApplicationBundle(sandbox, "Apps/A.app", {{"CFBundleIdentifier", "a"}});
    sandbox.writeFile("Outside/secret", "x");
    fs::create_directory_symlink(sandbox / "Outside", sandbox / "Apps/A.app/Contents/Out");
    fs::create_directory_symlink(sandbox / "Apps/A.app/Contents/MacOS",
                                 sandbox / "Apps/A.app/Contents/In");
    fs::create_directory_symlink(sandbox / "Apps/A.app", sandbox / "Apps/Link.app");
    fs::create_directory_symlink(sandbox / "Apps", sandbox / "AppsLink");

    struct Case {
        std::string location;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"Apps/A.app/Contents/Info.plist", true},
        {"Apps/A.app/Contents/MacOS/main", true},
        {"Apps/A.app/Contents/Missing/Deeper/file", true},
        {"Apps/A.app/Contents/In/main", true},
        {"Apps/A.app/Contents/Out/secret", false},
        {"Apps/A.app/Contents/../../B.app/Contents/Info.plist", false},
        {"Apps/A.app/Contents/./Info.plist", true},
        {"Apps/A.app", false},
        {"Apps/A.app/", false},
        {"Apps/Link.app/Contents/Info.plist", true},
        {"AppsLink/A.app/Contents/Info.plist", true},
        {"Apps/Other.app/Contents/Info.plist", false},
    };
    for (const URL& bundleURL :
         {bundle, folderURL(sandbox / "Apps/Link.app"), folderURL(sandbox / "AppsLink/A.app")}) {
        const BundleInspectionSnapshot snapshot(bundleURL);
        for (const auto& [relative, inside] : cases) {
            SCOPED_TRACE(bundleURL.path() + " " + relative);
            const URL location = URL::fileURL(sandbox / relative, false);
            EXPECT_EQ(snapshot.contains(location), inside);
            EXPECT_EQ(snapshot.contains(location),
                      isResolvedLocationInsideBundle(location, bundleURL));
            EXPECT_EQ(snapshot.resolvedPathOf(location),
                      resolvedStandardizedPath(location.fileSystemPath()).native());
        }
        EXPECT_EQ(snapshot.resolvedPath(),
                  resolvedStandardizedPath(sandbox / "Apps/A.app").native());
    }
}

// What the snapshot reads once equals what the bundle reader finds when asked directly, in the
// ordinary, wrapped and flat layouts and for bundles that are broken in the ways that matter.
TEST(BundleInspectionSnapshotTest, ReadsWhatTheBundleReaderReads) {
    Sandbox sandbox;
    makeApplicationBundle(sandbox, "Ordinary.app", {{"CFBundleIdentifier", "ordinary"}});
    writeInfoPlist(sandbox, "Wrapped.app/Wrapper/Inner.app/Info.plist",
                   {{"CFBundleIdentifier", "wrapped"}, {"CFBundleExecutable", "inner"}});
    sandbox.writeFile("Wrapped.app/Wrapper/Inner.app/inner", "x");
    writeInfoPlist(sandbox, "Flat.app/Info.plist",
                   {{"CFBundleIdentifier", "flat"}, {"CFBundleExecutable", "flat"}});
    sandbox.writeFile("Flat.app/flat", "x");
    makeApplicationBundle(sandbox, "NoExecutable.app", {{"CFBundleIdentifier", "none"}}, "");
    writeInfoPlist(sandbox, "EmptyName.app/Contents/Info.plist", {{"CFBundleExecutable", ""}});
    sandbox.writeFile("Broken.app/Contents/Info.plist", "not a property list");
    sandbox.writeFile("Escaping.app/Contents/MacOS/main", "x");
    writeInfoPlist(sandbox, "Elsewhere/Info.plist", {{"CFBundleExecutable", "main"}});
    fs::create_symlink(sandbox / "Elsewhere/Info.plist",
                       sandbox / "Escaping.app/Contents/Info.plist");
    sandbox.makeDirectory("Empty.app");

    for (const auto* name :
         {"Ordinary.app", "Wrapped.app", "Flat.app", "NoExecutable.app", "EmptyName.app",
          "Broken.app", "Escaping.app", "Empty.app", "Missing.app"}) {
        SCOPED_TRACE(name);
        const URL bundle = folderURL(sandbox / name);
        const BundleInspectionSnapshot snapshot(bundle);
        EXPECT_EQ(snapshot.infoPlistURL(), resolveWrappedApplicationBundle(bundle));
        const auto& info = snapshot.infoDictionary();
        EXPECT_EQ(info ? std::optional(*info) : std::nullopt, readInfoDictionary(bundle));
        EXPECT_EQ(snapshot.platformExecutableURL(), platformBundleExecutableURL(bundle));
        EXPECT_EQ(snapshot.infoDictionaryFingerprint(), captureInfoDictionaryFingerprint(bundle));
        EXPECT_EQ(snapshot.lastModified(), contentModificationDate(bundle));
        for (const bool allFiles : {false, true}) {
            const auto& fingerprint = snapshot.fingerprint(allFiles);
            const auto direct = ApplicationInspectionFingerprint::capture(bundle, allFiles, false);
            EXPECT_EQ(fingerprint->entries, direct.entries);
            EXPECT_EQ(fingerprint->isComplete(), direct.isComplete());
        }
    }
}

// One snapshot reads and parses the Info.plist once: a change made afterwards is not seen by it,
// while a new snapshot sees it. A dictionary taken from a cache answers instead of the file.
TEST(BundleInspectionSnapshotTest, ReadsTheInfoPlistOnceAndPrefersAnAdoptedDictionary) {
    Sandbox sandbox;
    const URL bundle = makeApplicationBundle(sandbox, "A.app", {{"CFBundleIdentifier", "first"}});
    BundleInspectionSnapshot snapshot(bundle);
    ASSERT_TRUE(snapshot.infoDictionary());
    const auto fingerprint = snapshot.fingerprint(false);

    writeInfoPlist(sandbox, "A.app/Contents/Info.plist",
                   {{"CFBundleIdentifier", "second"}, {"CFBundleExecutable", "other"}});
    EXPECT_EQ(infoText(*snapshot.infoDictionary(), "CFBundleIdentifier"), "first");
    EXPECT_EQ(snapshot.fingerprint(false), fingerprint);
    EXPECT_EQ(infoText(*BundleInspectionSnapshot(bundle).infoDictionary(), "CFBundleIdentifier"),
              "second");

    snapshot.adoptInfoDictionary(std::make_shared<const PropertyListValue::Dictionary>(
        PropertyListValue::Dictionary{{"CFBundleIdentifier", "cached"}}));
    EXPECT_EQ(infoText(*snapshot.infoDictionary(), "CFBundleIdentifier"), "cached");
    EXPECT_EQ(infoText(*snapshot.readInfoDictionary(), "CFBundleIdentifier"), "first");
    snapshot.adoptInfoDictionary(nullptr);
    EXPECT_FALSE(snapshot.infoDictionary());
}

} // namespace
} // namespace veltrane
