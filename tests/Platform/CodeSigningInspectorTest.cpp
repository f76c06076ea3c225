#include "Veltrane/Platform/CodeSigningInspector.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "Veltrane/Support/Digests.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::fileURLOf;
using testing::folderURL;

// A self-signed DER certificate whose subject has the common name (or none when empty).
Data makeCertificate(const std::string& commonName) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"),
                                                                  EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    X509_set_version(certificate.get(), 2);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    if (!commonName.empty()) {
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0);
    } else {
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Example"), -1, -1, 0);
    }
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key.get());
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate.get(), &der);
    Data bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

constexpr const char* team = "ABCDE12345";

class CodeSigningInspectorTest : public ::testing::Test {
protected:
    CodeSigningInspectorTest() {
        root = fs::canonical(sandbox.path());
        bundle = folderURL(root / "Example.app");
        sandbox.writeFile("Example.app/Contents/MacOS/Example", "binary");
    }

    // A valid signature under every requirement, with a Mac Info.plist and a named leaf.
    FakeStaticCodeSignatureReader::Signature validSignature() const {
        SigningInformation information;
        information.teamIdentifier = team;
        information.identifier = "com.example.app";
        information.infoPList =
            PropertyListValue::Dictionary{{"CFBundleIdentifier", "com.example.app"}};
        information.certificates = std::vector<Data>{makeCertificate("Developer ID Application: "
                                                                     "Example (ABCDE12345)")};
        information.mainExecutable = fileURLOf(root / "Example.app/Contents/MacOS/Example");
        information.unique = Data{0x05, 0xAB, 0x00};
        return {information,
                true,
                {CodeRequirement::appleGeneric, CodeRequirement::appleGenericDeveloperIDApplication,
                 CodeRequirement::apple}};
    }

    FakeStaticCodeSignatureReader::Signature& signature() {
        return reader.signatures[(root / "Example.app").string()];
    }

    testing::Sandbox sandbox;
    fs::path root;
    URL bundle = folderURL("/");
    FakeStaticCodeSignatureReader reader;
    CodeSigningInspector inspector{reader};
};

TEST_F(CodeSigningInspectorTest, OnLinuxNothingIsValidlySigned) {
    const CodeSigningInspector onLinux = CodeSigningInspector::onThisSystem();
    EXPECT_EQ(onLinux.hasValidAppleAnchoredSignature(bundle), std::nullopt);
    EXPECT_EQ(onLinux.validatedPublisher(bundle), std::nullopt);
    EXPECT_EQ(onLinux.leafCertificateFingerprint(bundle), std::nullopt);
    EXPECT_EQ(onLinux.signedMainExecutableURL(bundle), std::nullopt);
    EXPECT_EQ(onLinux.codeDirectoryHashHex(bundle), std::nullopt);
    EXPECT_FALSE(onLinux.isAppleSigned(bundle, "com.example.app"));
    EXPECT_EQ(onLinux.declaredTeamIdentifier(bundle), std::nullopt);
    EXPECT_EQ(onLinux.fileUtilsDirectEdition(bundle), std::nullopt);
}

TEST_F(CodeSigningInspectorTest, ValidSignaturesAnswerEveryQuestion) {
    signature() = validSignature();
    const Data leaf = signature().information.certificates->front();
    EXPECT_EQ(inspector.hasValidAppleAnchoredSignature(bundle), team);
    EXPECT_EQ(inspector.validatedPublisher(bundle),
              (ValidatedApplicationPublisher{"com.example.app", team,
                                             "Developer ID Application: Example (ABCDE12345)"}));
    EXPECT_EQ(inspector.leafCertificateFingerprint(bundle),
              (LeafCertificateIdentity{sha256HexDigest(sha256(leaf)),
                                       "Developer ID Application: Example (ABCDE12345)"}));
    EXPECT_EQ(inspector.codeDirectoryHashHex(bundle), "05ab00");
    EXPECT_TRUE(inspector.isAppleSigned(bundle, "com.example.app"));
    EXPECT_FALSE(inspector.isAppleSigned(bundle, "com.example.other"));
    EXPECT_EQ(inspector.signedMainExecutableURL(bundle),
              fileURLOf(root / "Example.app/Contents/MacOS/Example"));
}

TEST_F(CodeSigningInspectorTest, RequirementsAndValidityGateTheAnswers) {
    // Ad-hoc signed: valid, but under no anchor and without certificates.
    signature() = validSignature();
    signature().satisfiedRequirements.clear();
    signature().information.certificates = std::vector<Data>{};
    EXPECT_EQ(inspector.hasValidAppleAnchoredSignature(bundle), std::nullopt);
    EXPECT_EQ(inspector.validatedPublisher(bundle), std::nullopt);
    EXPECT_FALSE(inspector.isAppleSigned(bundle, "com.example.app"));
    EXPECT_EQ(inspector.leafCertificateFingerprint(bundle), std::nullopt);
    EXPECT_EQ(inspector.codeDirectoryHashHex(bundle), "05ab00");
    EXPECT_TRUE(inspector.signedMainExecutableURL(bundle).has_value());

    // A signature that no longer validates still reports its recorded team.
    signature().isValid = false;
    EXPECT_EQ(inspector.codeDirectoryHashHex(bundle), std::nullopt);
    EXPECT_EQ(inspector.declaredTeamIdentifier(bundle), team);
}

TEST_F(CodeSigningInspectorTest, PublisherNeedsMatchingIdentifiersAndAMacApplication) {
    signature() = validSignature();
    signature().information.certificates = std::vector<Data>{};
    EXPECT_EQ(inspector.validatedPublisher(bundle),
              (ValidatedApplicationPublisher{"com.example.app", team, std::nullopt}));

    signature().information.certificates = std::vector<Data>{makeCertificate("   ")};
    EXPECT_EQ(inspector.validatedPublisher(bundle)->certificateName, "   ");
    EXPECT_EQ(inspector.leafCertificateFingerprint(bundle), std::nullopt);
    signature().information.certificates = std::vector<Data>{makeCertificate("")};
    EXPECT_EQ(inspector.leafCertificateFingerprint(bundle), std::nullopt);

    signature().information.infoPList = PropertyListValue::Dictionary{
        {"CFBundleIdentifier", "com.example.app"}, {"LSRequiresIPhoneOS", true}};
    EXPECT_EQ(inspector.validatedPublisher(bundle), std::nullopt);
    signature().information.infoPList =
        PropertyListValue::Dictionary{{"CFBundleIdentifier", "com.example.App"}};
    EXPECT_EQ(inspector.validatedPublisher(bundle), std::nullopt);
    EXPECT_FALSE(inspector.isAppleSigned(bundle, "com.example.app"));
}

TEST_F(CodeSigningInspectorTest, SignedMainExecutableMustBeAPlainFileInContentsMacOS) {
    signature() = validSignature();
    auto& mainExecutable = signature().information.mainExecutable;

    sandbox.writeFile("Example.app/Contents/MacOS/Real", "binary");
    fs::create_symlink("Real", root / "Example.app/Contents/MacOS/Link");
    mainExecutable = fileURLOf(root / "Example.app/Contents/MacOS/Link");
    EXPECT_EQ(inspector.signedMainExecutableURL(bundle), std::nullopt);

    sandbox.writeFile("Example.app/Contents/Resources/Example", "binary");
    mainExecutable = fileURLOf(root / "Example.app/Contents/Resources/Example");
    EXPECT_EQ(inspector.signedMainExecutableURL(bundle), std::nullopt);

    // A link leading to the executable folder.
    sandbox.writeFile("Linked.app/Contents/Elsewhere/Example", "binary");
    fs::create_directory_symlink("Elsewhere", root / "Linked.app/Contents/MacOS");
    reader.signatures[(root / "Linked.app").string()] = signature();
    reader.signatures[(root / "Linked.app").string()].information.mainExecutable =
        fileURLOf(root / "Linked.app/Contents/MacOS/Example");
    EXPECT_EQ(inspector.signedMainExecutableURL(folderURL(root / "Linked.app")), std::nullopt);
}

TEST_F(CodeSigningInspectorTest, FileUtilsEditionNeedsTheReviewedPublisher) {
    const FileUtilsEditionPins pins{"PINNED1234", std::string(43, 'A') + "="};
    const CodeSigningInspector pinned(reader, pins);
    const auto fileUtils = [&](std::optional<PropertyListValue> sandboxed) {
        auto s = validSignature();
        s.information.identifier = "AG.ZIGZ.FILEUTILS";
        s.information.teamIdentifier = pins.teamIdentifier;
        s.information.infoPList = PropertyListValue::Dictionary{
            {"CFBundleIdentifier", "AG.ZIGZ.FILEUTILS"}, {"SUPublicEDKey", pins.publicEDKey}};
        s.information.entitlements = PropertyListValue::Dictionary{};
        if (sandboxed) {
            (*s.information.entitlements)["com.apple.security.app-sandbox"] = *sandboxed;
        }
        return s;
    };

    signature() = fileUtils(std::nullopt);
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), true);
    EXPECT_EQ(inspector.fileUtilsDirectEdition(bundle), std::nullopt) << "values not configured";
    signature() = fileUtils(false);
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), true);
    signature() = fileUtils(true);
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), false);

    for (const PropertyListValue& notBoolean : {PropertyListValue(1), PropertyListValue("YES")}) {
        signature() = fileUtils(notBoolean);
        EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), std::nullopt);
    }
    signature() = fileUtils(std::nullopt);
    signature().information.entitlements.reset();
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), std::nullopt);
    signature() = fileUtils(std::nullopt);
    signature().information.teamIdentifier = "OTHER12345";
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), std::nullopt);
    signature() = fileUtils(std::nullopt);
    (*signature().information.infoPList)["SUPublicEDKey"] = std::string(44, 'B');
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), std::nullopt);
    signature() = fileUtils(std::nullopt);
    signature().satisfiedRequirements = {CodeRequirement::appleGeneric};
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), std::nullopt);

    // An App Store copy is never this check's subject.
    signature() = fileUtils(std::nullopt);
    sandbox.writeFile("Example.app/Contents/_MASReceipt/receipt", "receipt");
    EXPECT_EQ(pinned.fileUtilsDirectEdition(bundle), std::nullopt);
}

} // namespace
} // namespace veltrane
