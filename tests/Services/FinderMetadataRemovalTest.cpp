#include "Veltrane/Services/FinderMetadataRemoval.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Services/UpdateInstallationError.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

const std::string finderInfo = platformExtendedAttributeName(finderInfoAttributeName);
const std::string resourceFork = platformExtendedAttributeName(resourceForkAttributeName);
constexpr const char* team = "ABCDE12345";

bool hasAttribute(const fs::path& path, const std::string& name) {
    return ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FinderMetadataRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::canonical(sandbox.path());
        bundlePath = root / "Example.app";
        executable = sandbox.writeFile("Example.app/Contents/MacOS/Example", "binary");
        if (::setxattr(executable.c_str(), finderInfo.c_str(), "x", 1, 0) != 0) {
            GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
        }
        ::removexattr(executable.c_str(), finderInfo.c_str());
        signatures.signatures[bundlePath.string()] = validSignature();
    }

    static FakeStaticCodeSignatureReader::Signature validSignature() {
        SigningInformation information;
        information.teamIdentifier = team;
        return {information, true, {CodeRequirement::appleGeneric}};
    }

    void setAttribute(const fs::path& path, const std::string& name) const {
        ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), "value", 5, 0), 0) << path;
    }

    std::size_t clear(bool finderInfoOnly, const FinderMetadataRemovalOptions& options = {},
                      const char* expectedTeam = team) const {
        return clearSignedBundleFinderMetadata(testing::folderURL(bundlePath), expectedTeam,
                                               finderInfoOnly, inspector, options);
    }

    void expectUntrusted(const std::function<void()>& run) const {
        try {
            run();
            ADD_FAILURE() << "not refused";
        } catch (const UpdateInstallationError& error) {
            EXPECT_EQ(error.kind(), UpdateInstallationError::Kind::untrustedReplacementSignature);
        }
    }

    [[nodiscard]] bool temporaryFilesLeft() const {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.path().filename().string().starts_with(finderMetadataTemporaryPrefix)) {
                return true;
            }
        }
        return false;
    }

    testing::Sandbox sandbox;
    fs::path root;
    fs::path bundlePath;
    fs::path executable;
    FakeStaticCodeSignatureReader signatures;
    CodeSigningInspector inspector{signatures};
};

TEST_F(FinderMetadataRemovalTest, RemovesTheNamedAttributesEverywhereInTheBundle) {
    setAttribute(executable, finderInfo);
    setAttribute(executable, resourceFork);
    setAttribute(bundlePath / "Contents", finderInfo);
    setAttribute(executable, "user.other");
    EXPECT_EQ(clear(true), 2U);
    EXPECT_FALSE(hasAttribute(executable, finderInfo));
    EXPECT_TRUE(hasAttribute(executable, resourceFork));
    EXPECT_FALSE(hasAttribute(bundlePath / "Contents", finderInfo));

    setAttribute(executable, finderInfo);
    EXPECT_EQ(clear(false), 2U);
    EXPECT_FALSE(hasAttribute(executable, resourceFork));
    EXPECT_TRUE(hasAttribute(executable, "user.other"));
    EXPECT_EQ(clear(false), 0U);
}

TEST_F(FinderMetadataRemovalTest, SymbolicLinksInsideAreNeitherFollowedNorChanged) {
    const fs::path outside = sandbox.writeFile("outside/file", "data");
    setAttribute(outside, finderInfo);
    fs::create_symlink(outside, bundlePath / "Contents/Link");
    fs::create_directory_symlink(root / "outside", bundlePath / "Contents/LinkedFolder");
    EXPECT_EQ(clear(false), 0U);
    EXPECT_TRUE(hasAttribute(outside, finderInfo));
}

TEST_F(FinderMetadataRemovalTest, UnusableRequestsAndOtherTeamsAreRefusedBeforeAnyChange) {
    setAttribute(executable, finderInfo);
    expectUntrusted([&] { (void)clear(false, {}, ""); });
    expectUntrusted([&] { (void)clear(false, {}, "OTHER12345"); });
    fs::create_directory_symlink(bundlePath, root / "Alias.app");
    signatures.signatures[(root / "Alias.app").string()] = validSignature();
    expectUntrusted([&] {
        (void)clearSignedBundleFinderMetadata(testing::folderURL(root / "Alias.app"), team, false,
                                              inspector);
    });
    expectUntrusted([&] {
        (void)clearSignedBundleFinderMetadata(testing::folderURL(bundlePath), team, false,
                                              CodeSigningInspector::onThisSystem());
    });
    EXPECT_TRUE(hasAttribute(executable, finderInfo));
}

TEST_F(FinderMetadataRemovalTest, ASignatureBrokenByTheRemovalIsReportedAfterwards) {
    setAttribute(executable, finderInfo);
    signatures.afterValidation = [&](const URL&) {
        signatures.signatures[bundlePath.string()].isValid = false;
    };
    expectUntrusted([&] { (void)clear(false); });
    EXPECT_FALSE(hasAttribute(executable, finderInfo));
}

TEST_F(FinderMetadataRemovalTest, HardLinkedFilesGetACleanedCopy) {
    fs::permissions(executable, fs::perms(0751));
    setAttribute(executable, finderInfo);
    setAttribute(executable, "user.kept");
    const fs::path outside = root / "outside-link";
    fs::create_hard_link(executable, outside);
    EXPECT_EQ(clear(false), 1U);

    EXPECT_TRUE(hasAttribute(outside, finderInfo));
    EXPECT_FALSE(hasAttribute(executable, finderInfo));
    EXPECT_TRUE(hasAttribute(executable, "user.kept"));
    EXPECT_EQ(fs::hard_link_count(executable), 1U);
    EXPECT_EQ(fs::hard_link_count(outside), 1U);
    EXPECT_EQ(contentsOf(executable), "binary");
    EXPECT_EQ(fs::status(executable).permissions(), fs::perms(0751));
    EXPECT_FALSE(temporaryFilesLeft());
}

TEST_F(FinderMetadataRemovalTest, TwoNamesInsideAreCleanedOnceEach) {
    setAttribute(executable, finderInfo);
    fs::create_hard_link(executable, bundlePath / "Contents/MacOS/Second");
    EXPECT_EQ(clear(true), 2U);
    EXPECT_FALSE(hasAttribute(executable, finderInfo));
    EXPECT_FALSE(hasAttribute(bundlePath / "Contents/MacOS/Second", finderInfo));
    EXPECT_EQ(contentsOf(bundlePath / "Contents/MacOS/Second"), "binary");
    EXPECT_FALSE(temporaryFilesLeft());
}

TEST_F(FinderMetadataRemovalTest, AFileReplacedDuringTheCopyFailsWithESTALE) {
    setAttribute(executable, finderInfo);
    fs::create_hard_link(executable, root / "outside-link");
    FinderMetadataRemovalOptions options;
    options.beforeReplacingHardLink = [&](int, const std::string& name) {
        const fs::path replaced = bundlePath / "Contents/MacOS" / name;
        fs::remove(replaced);
        sandbox.writeFile("Example.app/Contents/MacOS/" + name, "another file");
    };
    try {
        (void)clear(false, options);
        ADD_FAILURE() << "not refused";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(ESTALE, std::generic_category()));
    }
    EXPECT_EQ(contentsOf(executable), "another file");
    EXPECT_FALSE(temporaryFilesLeft());
}

} // namespace
} // namespace veltrane
