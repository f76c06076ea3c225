#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The code requirements the inspector validates against.
enum class CodeRequirement {
    // "anchor apple generic": any certificate chain that ends at the platform's root.
    appleGeneric,
    // The same, with the leaf carrying the Developer ID Application certificate extension.
    appleGenericDeveloperIDApplication,
    // "anchor apple": the platform vendor's own signature.
    apple,
};

// The requirement in the code-requirement language.
[[nodiscard]] std::string_view requirementText(CodeRequirement requirement);

// Validity is always checked for every architecture, with nested code, strictly (1 + 8 + 16).
inline constexpr unsigned codeValidityCheckFlags = 25;

// What a static code signature records. Each field is absent when the signature does not hold it
// with the expected type.
struct SigningInformation {
    std::optional<std::string> teamIdentifier;
    // The signing identifier.
    std::optional<std::string> identifier;
    // The Info.plist bound to the signature.
    std::optional<PropertyListValue::Dictionary> infoPList;
    std::optional<PropertyListValue::Dictionary> entitlements;
    // DER encodings, leaf first.
    std::optional<std::vector<Data>> certificates;
    // A file URL.
    std::optional<URL> mainExecutable;
    // The code-directory hash.
    std::optional<Data> unique;

    friend bool operator==(const SigningInformation&, const SigningInformation&) = default;
};

// The system's static-code services: validity checking and signing information of code on disk.
// Every failure (no such file, not code, unsigned, invalid, requirement not met) is an absent
// answer. Implementations keep no state and may be called from any thread.
class StaticCodeSignatureReader {
public:
    virtual ~StaticCodeSignatureReader() = default;

    // The signing information of code whose signature is valid (checked with
    // codeValidityCheckFlags) and, when one is given, satisfies the requirement.
    [[nodiscard]] virtual std::optional<SigningInformation>
    validatedSigningInformation(const URL& code,
                                std::optional<CodeRequirement> requirement) const = 0;
    // The signing information as recorded, without any validity check.
    [[nodiscard]] virtual std::optional<SigningInformation>
    recordedSigningInformation(const URL& code) const = 0;
};

// Linux has no static-code services: validating a signature against the platform vendor's
// certificate roots, nested code and sealed resources cannot be done here. So nothing is validly
// signed and no signature is read; every answer is absent. A reader of embedded signatures can
// take this one's place without changing the inspector.
class LinuxStaticCodeSignatureReader final : public StaticCodeSignatureReader {
public:
    [[nodiscard]] std::optional<SigningInformation>
    validatedSigningInformation(const URL& code,
                                std::optional<CodeRequirement> requirement) const override;
    [[nodiscard]] std::optional<SigningInformation>
    recordedSigningInformation(const URL& code) const override;
};

// For tests: signatures keyed by the code's file-system path.
class FakeStaticCodeSignatureReader final : public StaticCodeSignatureReader {
public:
    struct Signature {
        SigningInformation information;
        // A signature that no longer validates still answers recordedSigningInformation.
        bool isValid = true;
        std::set<CodeRequirement> satisfiedRequirements;
    };

    [[nodiscard]] std::optional<SigningInformation>
    validatedSigningInformation(const URL& code,
                                std::optional<CodeRequirement> requirement) const override;
    [[nodiscard]] std::optional<SigningInformation>
    recordedSigningInformation(const URL& code) const override;

    std::map<std::string, Signature> signatures;
    // Called after each validity check has been answered, so a test can change a signature
    // between two checks of one operation.
    std::function<void(const URL&)> afterValidation;
};

// The identity of validly signed code.
struct ValidatedApplicationPublisher {
    // The signing identifier, already found equal to the Info.plist "CFBundleIdentifier".
    std::string bundleIdentifier;
    std::string teamIdentifier;
    // The common name of the leaf certificate.
    std::optional<std::string> certificateName;

    friend bool operator==(const ValidatedApplicationPublisher&,
                           const ValidatedApplicationPublisher&) = default;
};

// The leaf certificate of validly signed code.
struct LeafCertificateIdentity {
    // SHA-256 of the DER encoding, 64 lower-case hexadecimal digits. Compare ignoring case.
    std::string fingerprint;
    std::string commonName;

    friend bool operator==(const LeafCertificateIdentity&,
                           const LeafCertificateIdentity&) = default;
};

inline constexpr std::string_view fileUtilsBundleIdentifier = "ag.zigz.FileUtils";

// The reviewed values of the file utility's publisher: its 10-character team identifier and its
// update-signing public key as the Info.plist "SUPublicEDKey" holds it (44 Base64 characters).
struct FileUtilsEditionPins {
    std::string teamIdentifier;
    std::string publicEDKey;

    [[nodiscard]] bool isConfigured() const {
        return !teamIdentifier.empty() && !publicEDKey.empty();
    }
};

// The reviewed values in use. Not configured yet, so no copy of the file utility is recognised.
[[nodiscard]] const FileUtilsEditionPins& fileUtilsEditionPins();

// Answers questions about the static code signature of a bundle or an executable: validity under
// fixed requirements, team, signing identifier, leaf certificate, code-directory hash and the
// signed main executable. Keeps no state of its own: every call asks the reader again. Never
// fails: every failure is an absent value (false for isAppleSigned).
class CodeSigningInspector {
public:
    // The reader must outlive the inspector.
    explicit CodeSigningInspector(const StaticCodeSignatureReader& reader,
                                  FileUtilsEditionPins pins = fileUtilsEditionPins());

    // An inspector over this system's static-code services.
    [[nodiscard]] static CodeSigningInspector onThisSystem();

    // The team identifier of code valid under "anchor apple generic".
    [[nodiscard]] std::optional<std::string> hasValidAppleAnchoredSignature(const URL& code) const;
    // Team, signing identifier (equal to the Info.plist's bundle identifier) and leaf name of
    // valid "anchor apple generic" code that targets the Mac.
    [[nodiscard]] std::optional<ValidatedApplicationPublisher>
    validatedPublisher(const URL& code) const;
    // Leaf fingerprint and common name of validly signed code (no requirement); none when the
    // name is missing or blank.
    [[nodiscard]] std::optional<LeafCertificateIdentity>
    leafCertificateFingerprint(const URL& code) const;
    // The resolved, standardised signed main executable of a validly signed bundle, when it is a
    // regular file (not a link) directly in the bundle's own "Contents/MacOS" folder and no link
    // leads to that folder.
    [[nodiscard]] std::optional<URL> signedMainExecutableURL(const URL& bundle) const;
    // The code-directory hash of validly signed code as lower-case hexadecimal text.
    [[nodiscard]] std::optional<std::string> codeDirectoryHashHex(const URL& code) const;
    // Signed by the platform vendor ("anchor apple") with the given signing identifier and
    // Info.plist bundle identifier.
    [[nodiscard]] bool isAppleSigned(const URL& code, std::string_view bundleIdentifier) const;
    // The team identifier recorded in the signature, without validating it. Only for comparing a
    // file that an earlier step has already validated.
    [[nodiscard]] std::optional<std::string> declaredTeamIdentifier(const URL& code) const;
    // For a verified directly distributed copy of the file utility: true for the edition without
    // App Sandbox, false for the sandboxed one. None for anything else, App Store copies included.
    [[nodiscard]] std::optional<bool> fileUtilsDirectEdition(const URL& bundle) const;

private:
    const StaticCodeSignatureReader* reader_;
    FileUtilsEditionPins pins_;
};

// The common name of a DER-encoded certificate's subject; none when it cannot be read.
[[nodiscard]] std::optional<std::string> certificateCommonName(const Data& derCertificate);

} // namespace veltrane
