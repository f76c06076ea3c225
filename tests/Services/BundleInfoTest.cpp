#include "Veltrane/Platform/BundleInfo.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Scanning/BundleExecutable.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::fileURLOf;
using testing::folderURL;
using testing::writeInfoPlist;

const PropertyListValue::Dictionary plainInfo{{"CFBundleExecutable", "Example"}};

class BundleInfoTest : public ::testing::Test {
protected:
    fs::path root() const { return fs::canonical(sandbox.path()); }
    URL bundle(const char* name = "Example.app") const { return folderURL(root() / name); }

    testing::Sandbox sandbox;
    FakeStaticCodeSignatureReader signatures;
    CodeSigningInspector inspector{signatures};
};

TEST_F(BundleInfoTest, InfoPlistCandidatesAreTriedInOrderAndMustStayInside) {
    writeInfoPlist(sandbox, "Example.app/Contents/Info.plist", plainInfo);
    writeInfoPlist(sandbox, "Example.app/WrappedBundle/Info.plist", plainInfo);
    EXPECT_EQ(resolveWrappedApplicationBundle(bundle()),
              bundle().appendingPathComponent("Contents/Info.plist"));

    // A link that leaves the bundle is skipped for the next candidate inside.
    writeInfoPlist(sandbox, "Outside/Info.plist", plainInfo);
    fs::remove(root() / "Example.app/Contents/Info.plist");
    fs::create_symlink(root() / "Outside/Info.plist", root() / "Example.app/Contents/Info.plist");
    EXPECT_EQ(resolveWrappedApplicationBundle(bundle()),
              bundle().appendingPathComponent("WrappedBundle/Info.plist"));
    fs::remove_all(root() / "Example.app/WrappedBundle");
    EXPECT_EQ(resolveWrappedApplicationBundle(bundle()), std::nullopt);
    EXPECT_EQ(readInfoDictionary(bundle()), std::nullopt);

    // A link to another file inside counts; the URL is returned as built.
    sandbox.writeFile("Example.app/Contents/Resources/Real.plist", "");
    fs::remove(root() / "Example.app/Contents/Info.plist");
    fs::create_symlink("Resources/Real.plist", root() / "Example.app/Contents/Info.plist");
    EXPECT_EQ(resolveWrappedApplicationBundle(bundle()),
              bundle().appendingPathComponent("Contents/Info.plist"));
}

TEST_F(BundleInfoTest, WrapperFoldersNeedExactlyOneVisibleApplication) {
    writeInfoPlist(sandbox, "Game.app/Wrapper/One.app/Info.plist", plainInfo);
    writeInfoPlist(sandbox, "Game.app/Wrapper/Two.app/Info.plist", plainInfo);
    writeInfoPlist(sandbox, "Game.app/Contents/Wrapper/Real.APP/Info.plist", plainInfo);
    writeInfoPlist(sandbox, "Game.app/Contents/Wrapper/.Hidden.app/Info.plist", plainInfo);
    writeInfoPlist(sandbox, "Game.app/Contents/Wrapper/Notes.bundle/Info.plist", plainInfo);
    EXPECT_EQ(resolveWrappedApplicationBundle(bundle("Game.app")),
              bundle("Game.app").appendingPathComponent("Contents/Wrapper/Real.APP/Info.plist"));

    fs::remove_all(root() / "Game.app/Wrapper/Two.app");
    EXPECT_EQ(resolveWrappedApplicationBundle(bundle("Game.app")),
              bundle("Game.app").appendingPathComponent("Wrapper/One.app/Info.plist"));
}

TEST_F(BundleInfoTest, ReadsXMLAndBinaryDictionariesOnly) {
    const PropertyListValue::Dictionary info{{"CFBundleIdentifier", "com.example.app"},
                                             {"CFBundleVersion", 42}};
    writeInfoPlist(sandbox, "Xml.app/Contents/Info.plist", info, PropertyListFormat::xml);
    writeInfoPlist(sandbox, "Binary.app/Contents/Info.plist", info, PropertyListFormat::binary);
    EXPECT_EQ(readInfoDictionary(bundle("Xml.app")), info);
    EXPECT_EQ(readInfoDictionary(bundle("Binary.app")), info);

    const Data list = PropertyListValue::serialize(
        PropertyListValue::Array{"not", "a", "dictionary"}, PropertyListFormat::xml);
    sandbox.writeFile("List.app/Contents/Info.plist", std::string(list.begin(), list.end()));
    sandbox.writeFile("Broken.app/Contents/Info.plist", "<?xml version=\"1.0\"?><plist><dict>");
    sandbox.makeDirectory("Folder.app/Contents/Info.plist");
    EXPECT_EQ(readInfoDictionary(bundle("List.app")), std::nullopt);
    EXPECT_EQ(readInfoDictionary(bundle("Broken.app")), std::nullopt);
    EXPECT_EQ(readInfoDictionary(bundle("Folder.app")), std::nullopt);
    EXPECT_EQ(readInfoDictionary(bundle("Missing.app")), std::nullopt);
}

TEST_F(BundleInfoTest, ExecutableLiesInMacOSOrBesideAWrappedInfoPlist) {
    writeInfoPlist(sandbox, "Example.app/Contents/Info.plist", plainInfo);
    sandbox.writeFile("Example.app/Contents/MacOS/Example", "binary");
    EXPECT_EQ(resolveBundleExecutableURL(bundle(), plainInfo, inspector),
              fileURLOf(root() / "Example.app/Contents/MacOS/Example"));

    writeInfoPlist(sandbox, "Game.app/Wrapper/Real.app/Info.plist", plainInfo);
    sandbox.writeFile("Game.app/Wrapper/Real.app/Example", "binary");
    EXPECT_EQ(resolveBundleExecutableURL(bundle("Game.app"), plainInfo, inspector),
              fileURLOf(root() / "Game.app/Wrapper/Real.app/Example"));

    // No Info.plist at all: nothing to place the executable by.
    sandbox.makeDirectory("Empty.app");
    EXPECT_EQ(resolveBundleExecutableURL(bundle("Empty.app"), plainInfo, inspector), std::nullopt);
}

TEST_F(BundleInfoTest, ExecutableLinksResolveButNeverLeaveTheBundle) {
    writeInfoPlist(sandbox, "Example.app/Contents/Info.plist", plainInfo);
    sandbox.writeFile("Example.app/Contents/MacOS/Real", "binary");
    fs::create_symlink("Real", root() / "Example.app/Contents/MacOS/Example");
    EXPECT_EQ(resolveBundleExecutableURL(bundle(), plainInfo, inspector),
              fileURLOf(root() / "Example.app/Contents/MacOS/Real"));

    sandbox.writeFile("elsewhere/Example", "binary");
    fs::remove(root() / "Example.app/Contents/MacOS/Example");
    fs::create_symlink(root() / "elsewhere/Example", root() / "Example.app/Contents/MacOS/Example");
    EXPECT_EQ(resolveBundleExecutableURL(bundle(), plainInfo, inspector), std::nullopt);

    for (const char* name : {".", "..", "../../../elsewhere/Example", "MacOS\\Example"}) {
        EXPECT_EQ(resolveBundleExecutableURL(bundle(), {{"CFBundleExecutable", name}}, inspector),
                  std::nullopt)
            << name;
    }
}

TEST_F(BundleInfoTest, WithoutAnExecutableNameTheSignatureNamesIt) {
    writeInfoPlist(sandbox, "Example.app/Contents/Info.plist", {});
    sandbox.writeFile("Example.app/Contents/MacOS/Signed", "binary");
    SigningInformation information;
    information.mainExecutable = fileURLOf(root() / "Example.app/Contents/MacOS/Signed");
    signatures.signatures[(root() / "Example.app").string()] = {information, true, {}};

    for (const auto& info : {PropertyListValue::Dictionary{},
                             PropertyListValue::Dictionary{{"CFBundleExecutable", ""}},
                             PropertyListValue::Dictionary{{"CFBundleExecutable", 7}}}) {
        EXPECT_EQ(resolveBundleExecutableURL(bundle(), info, inspector),
                  fileURLOf(root() / "Example.app/Contents/MacOS/Signed"));
    }
    // Here nothing is validly signed, so the fallback finds nothing.
    EXPECT_EQ(resolveBundleExecutableURL(bundle(), {}, CodeSigningInspector::onThisSystem()),
              std::nullopt);
}

TEST_F(BundleInfoTest, CascadeurNamesItsExecutableInsideContents) {
    const PropertyListValue::Dictionary info{{"CFBundleIdentifier", "com.nekki.cascadeur"},
                                             {"CFBundleExecutable", "MacOS/cascadeur"}};
    writeInfoPlist(sandbox, "Cascadeur.app/Contents/Info.plist", info);
    sandbox.writeFile("Cascadeur.app/Contents/MacOS/cascadeur", "binary");
    EXPECT_EQ(resolveBundleExecutableURL(bundle("Cascadeur.app"), info, inspector),
              bundle("Cascadeur.app").appendingPathComponent("Contents/MacOS/cascadeur"));

    // Another application naming a path is refused, as is the same layout leaving the bundle.
    PropertyListValue::Dictionary other = info;
    other["CFBundleIdentifier"] = "com.example.other";
    EXPECT_EQ(resolveBundleExecutableURL(bundle("Cascadeur.app"), other, inspector), std::nullopt);
    sandbox.writeFile("elsewhere/cascadeur", "binary");
    fs::remove(root() / "Cascadeur.app/Contents/MacOS/cascadeur");
    fs::create_symlink(root() / "elsewhere/cascadeur",
                       root() / "Cascadeur.app/Contents/MacOS/cascadeur");
    EXPECT_EQ(resolveBundleExecutableURL(bundle("Cascadeur.app"), info, inspector), std::nullopt);
}

TEST_F(BundleInfoTest, TheBundleFolderItselfIsNeverInside) {
    sandbox.makeDirectory("Example.app/Contents");
    fs::create_directory_symlink(root() / "Example.app", root() / "Example.app/Contents/Self");
    EXPECT_FALSE(isResolvedLocationInsideBundle(bundle(), bundle()));
    EXPECT_FALSE(
        isResolvedLocationInsideBundle(bundle().appendingPathComponent("Contents/Self"), bundle()));
    EXPECT_FALSE(isResolvedLocationInsideBundle(folderURL(root() / "Example.app2/x"), bundle()));
    EXPECT_TRUE(
        isResolvedLocationInsideBundle(bundle().appendingPathComponent("Contents"), bundle()));
}

} // namespace
} // namespace veltrane
