#include "Veltrane/Platform/MainBundle.h"

#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/FileIO.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Dictionary = PropertyListValue::Dictionary;

class InstalledBundle : public ::testing::Test {
protected:
    InstalledBundle() {
        const auto info =
            PropertyListValue::serialize(Dictionary{{"CFBundleIdentifier", "com.example.veltrane"},
                                                    {"CFBundleShortVersionString", "2.4.1"},
                                                    {"CFBundleVersion", "2410"},
                                                    {"LSMinimumSystemVersion", "15.0"}},
                                         PropertyListFormat::xml);
        sandbox.makeDirectory("Veltrane/Resources");
        writeFileAtomically(sandbox / "Veltrane" / "Info.plist", info);
        sandbox.writeFile("Veltrane/Resources/AppIcon.icns", "icon");
        sandbox.writeFile("system/public_suffix_list.dat", "com\n");
    }

    [[nodiscard]] LinuxMainBundle bundle() const {
        return LinuxMainBundle(sandbox / "Veltrane", sandbox / "system/public_suffix_list.dat");
    }

    testing::Sandbox sandbox;
};

TEST_F(InstalledBundle, ReadsItsInformationDictionary) {
    const auto installed = bundle();
    EXPECT_EQ(installed.bundleIdentifier(), "com.example.veltrane");
    EXPECT_EQ(installed.shortVersionString(), "2.4.1");
    EXPECT_EQ(installed.bundleVersion(), "2410");
    ASSERT_NE(installed.objectForInfoDictionaryKey("LSMinimumSystemVersion"), nullptr);
    EXPECT_EQ(*installed.objectForInfoDictionaryKey("LSMinimumSystemVersion"),
              PropertyListValue("15.0"));
    EXPECT_EQ(installed.objectForInfoDictionaryKey("Missing"), nullptr);
    EXPECT_EQ(installed.bundlePath(), sandbox / "Veltrane");
}

TEST_F(InstalledBundle, FindsResourcesByPlainNameOnly) {
    const auto installed = bundle();
    EXPECT_EQ(installed.resourcePath("AppIcon.icns"), sandbox / "Veltrane/Resources/AppIcon.icns");
    EXPECT_EQ(installed.resourcePath("Missing.png"), std::nullopt);
    // Info.plist exists one folder up; a name must not reach it.
    for (const std::string name : {"../Info.plist", "", ".", "..", "sub/AppIcon.icns"}) {
        EXPECT_EQ(installed.resourcePath(name), std::nullopt) << name;
    }
}

TEST_F(InstalledBundle, PublicSuffixListFallsBackToTheSystemCopy) {
    EXPECT_EQ(bundle().resourcePath(publicSuffixListResourceName),
              sandbox / "system/public_suffix_list.dat");
    // The build's default is Debian's copy.
    EXPECT_EQ(LinuxMainBundle(sandbox / "Veltrane").resourcePath(publicSuffixListResourceName),
              std::filesystem::path(VELTRANE_PUBLIC_SUFFIX_LIST));
    // The bundle's own copy wins; without either there is none.
    sandbox.writeFile("Veltrane/Resources/public_suffix_list.dat", "org\n");
    EXPECT_EQ(bundle().resourcePath(publicSuffixListResourceName),
              sandbox / "Veltrane/Resources/public_suffix_list.dat");
    std::filesystem::remove(sandbox / "Veltrane/Resources/public_suffix_list.dat");
    EXPECT_EQ(LinuxMainBundle(sandbox / "Veltrane", sandbox / "missing.dat")
                  .resourcePath(publicSuffixListResourceName),
              std::nullopt);
}

TEST_F(InstalledBundle, MissingOrDamagedInfoPlistIsAnError) {
    std::filesystem::remove(sandbox / "Veltrane/Info.plist");
    EXPECT_THROW(bundle(), FileIOError);
    sandbox.writeFile("Veltrane/Info.plist", "<plist><dict>");
    EXPECT_THROW(bundle(), PropertyListError);
    sandbox.writeFile("Veltrane/Info.plist", "<plist><array/></plist>");
    EXPECT_THROW(bundle(), PropertyListError);
}

TEST(FakeMainBundle, VersionsAreReadOnlyFromText) {
    const FakeMainBundle fake(Dictionary{{"CFBundleVersion", 2410}}, "/Applications/Test.app",
                              {{"AppIcon.icns", "/fixtures/AppIcon.icns"}});
    EXPECT_EQ(fake.bundleVersion(), std::nullopt);
    EXPECT_EQ(fake.bundleIdentifier(), std::nullopt);
    EXPECT_EQ(fake.resourcePath("AppIcon.icns"), std::filesystem::path("/fixtures/AppIcon.icns"));
    EXPECT_EQ(fake.resourcePath("Other"), std::nullopt);
}

} // namespace
} // namespace veltrane
