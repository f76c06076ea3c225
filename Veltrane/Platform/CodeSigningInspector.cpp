#include "Veltrane/Platform/CodeSigningInspector.h"

#include <memory>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Platform/MacPlatformInfoDictionary.h"
#include "Veltrane/Support/Digests.h"
#include "Veltrane/Support/HexByteStrings.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view appSandboxEntitlement = "com.apple.security.app-sandbox";

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

std::optional<std::string_view> dictionaryText(const PropertyListValue::Dictionary& dictionary,
                                               std::string_view key) {
    return infoText(dictionary, key);
}

} // namespace

std::string_view requirementText(CodeRequirement requirement) {
    switch (requirement) {
    case CodeRequirement::appleGeneric:
        return "anchor apple generic";
    case CodeRequirement::appleGenericDeveloperIDApplication:
        return "anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.13] exists";
    case CodeRequirement::apple:
        return "anchor apple";
    }
    return {};
}

std::optional<SigningInformation>
LinuxStaticCodeSignatureReader::validatedSigningInformation(const URL& /*code*/,
                                                            std::optional<CodeRequirement>) const {
    return std::nullopt;
}

std::optional<SigningInformation>
LinuxStaticCodeSignatureReader::recordedSigningInformation(const URL& /*code*/) const {
    return std::nullopt;
}

std::optional<SigningInformation> FakeStaticCodeSignatureReader::validatedSigningInformation(
    const URL& code, std::optional<CodeRequirement> requirement) const {
    std::optional<SigningInformation> result;
    const auto it = signatures.find(code.fileSystemPath().string());
    if (it != signatures.end() && it->second.isValid &&
        (!requirement || it->second.satisfiedRequirements.contains(*requirement))) {
        result = it->second.information;
    }
    if (afterValidation) {
        afterValidation(code);
    }
    return result;
}

std::optional<SigningInformation>
FakeStaticCodeSignatureReader::recordedSigningInformation(const URL& code) const {
    const auto it = signatures.find(code.fileSystemPath().string());
    if (it == signatures.end()) {
        return std::nullopt;
    }
    return it->second.information;
}

const FileUtilsEditionPins& fileUtilsEditionPins() {
    static const FileUtilsEditionPins pins{};
    return pins;
}

std::optional<std::string> certificateCommonName(const Data& derCertificate) {
    const unsigned char* cursor = derCertificate.data();
    const std::unique_ptr<X509, X509Deleter> certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(derCertificate.size())));
    if (!certificate) {
        return std::nullopt;
    }
    const X509_NAME* subject = X509_get_subject_name(certificate.get());
    const int index =
        subject == nullptr ? -1 : X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) {
        return std::nullopt;
    }
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = value == nullptr ? -1 : ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        return std::nullopt;
    }
    std::string name(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return name;
}

CodeSigningInspector::CodeSigningInspector(const StaticCodeSignatureReader& reader,
                                           FileUtilsEditionPins pins)
    : reader_(&reader)
    , pins_(std::move(pins)) {}

CodeSigningInspector CodeSigningInspector::onThisSystem() {
    // Stateless, so one shared instance serves every caller.
    static const LinuxStaticCodeSignatureReader reader;
    return CodeSigningInspector(reader);
}

std::optional<std::string>
CodeSigningInspector::hasValidAppleAnchoredSignature(const URL& code) const {
    const auto information =
        reader_->validatedSigningInformation(code, CodeRequirement::appleGeneric);
    if (!information) {
        return std::nullopt;
    }
    return information->teamIdentifier;
}

std::optional<ValidatedApplicationPublisher>
CodeSigningInspector::validatedPublisher(const URL& code) const {
    const auto information =
        reader_->validatedSigningInformation(code, CodeRequirement::appleGeneric);
    if (!information || !information->teamIdentifier || !information->identifier ||
        !information->infoPList) {
        return std::nullopt;
    }
    if (dictionaryText(*information->infoPList, "CFBundleIdentifier") !=
        std::optional<std::string_view>(*information->identifier)) {
        return std::nullopt;
    }
    if (!infoDictionaryTargetsMac(*information->infoPList)) {
        return std::nullopt;
    }
    std::optional<std::string> certificateName;
    if (information->certificates && !information->certificates->empty()) {
        certificateName = certificateCommonName(information->certificates->front());
    }
    return ValidatedApplicationPublisher{*information->identifier, *information->teamIdentifier,
                                         certificateName};
}

std::optional<LeafCertificateIdentity>
CodeSigningInspector::leafCertificateFingerprint(const URL& code) const {
    const auto information = reader_->validatedSigningInformation(code, std::nullopt);
    if (!information || !information->certificates || information->certificates->empty()) {
        return std::nullopt;
    }
    const Data& leaf = information->certificates->front();
    std::string fingerprint;
    try {
        fingerprint = sha256HexDigest(sha256(leaf));
    } catch (const DigestError&) {
        return std::nullopt;
    }
    auto commonName = certificateCommonName(leaf);
    if (!commonName || text::trimmed(*commonName).empty()) {
        return std::nullopt;
    }
    return LeafCertificateIdentity{std::move(fingerprint), std::move(*commonName)};
}

std::optional<URL> CodeSigningInspector::signedMainExecutableURL(const URL& bundle) const {
    const auto information = reader_->validatedSigningInformation(bundle, std::nullopt);
    if (!information || !information->mainExecutable || !information->mainExecutable->isFileURL()) {
        return std::nullopt;
    }
    const fs::path expectedFolder =
        resolvedStandardizedPath(bundle.fileSystemPath()) / "Contents" / "MacOS";
    // No link may lead to the executable folder.
    if (resolvedStandardizedPath(expectedFolder) != expectedFolder) {
        return std::nullopt;
    }
    const fs::path reported = information->mainExecutable->fileSystemPath();
    const fs::path resolved = resolvedStandardizedPath(reported);
    if (resolved.parent_path() != expectedFolder) {
        return std::nullopt;
    }
    struct stat status {};
    if (::lstat(reported.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return URL::fileURL(resolved, false);
}

std::optional<std::string> CodeSigningInspector::codeDirectoryHashHex(const URL& code) const {
    const auto information = reader_->validatedSigningInformation(code, std::nullopt);
    if (!information || !information->unique || information->unique->empty()) {
        return std::nullopt;
    }
    std::string hex;
    for (const std::string& byte : hexByteStrings(*information->unique)) {
        hex += byte;
    }
    return hex;
}

bool CodeSigningInspector::isAppleSigned(const URL& code, std::string_view bundleIdentifier) const {
    const auto information = reader_->validatedSigningInformation(code, CodeRequirement::apple);
    if (!information || information->identifier != std::optional<std::string>(bundleIdentifier) ||
        !information->infoPList) {
        return false;
    }
    return dictionaryText(*information->infoPList, "CFBundleIdentifier") == bundleIdentifier;
}

std::optional<std::string> CodeSigningInspector::declaredTeamIdentifier(const URL& code) const {
    const auto information = reader_->recordedSigningInformation(code);
    if (!information) {
        return std::nullopt;
    }
    return information->teamIdentifier;
}

std::optional<bool> CodeSigningInspector::fileUtilsDirectEdition(const URL& bundle) const {
    if (appStoreReceiptExists(bundle)) {
        return std::nullopt;
    }
    const auto information = reader_->validatedSigningInformation(
        bundle, CodeRequirement::appleGenericDeveloperIDApplication);
    if (!information || !information->identifier || !information->infoPList) {
        return std::nullopt;
    }
    const auto& info = *information->infoPList;
    if (dictionaryText(info, "CFBundleIdentifier") !=
        std::optional<std::string_view>(*information->identifier)) {
        return std::nullopt;
    }
    if (!information->entitlements || !infoDictionaryTargetsMac(info)) {
        return std::nullopt;
    }
    // The sandbox entitlement, when present, must be a Boolean.
    std::optional<bool> sandboxed;
    if (const auto entry = information->entitlements->find(appSandboxEntitlement);
        entry != information->entitlements->end()) {
        sandboxed = entry->second.asBoolean();
        if (!sandboxed) {
            return std::nullopt;
        }
    }
    if (!text::equalsIgnoringCase(*information->identifier, fileUtilsBundleIdentifier)) {
        return std::nullopt;
    }
    if (!pins_.isConfigured() || information->teamIdentifier != pins_.teamIdentifier ||
        dictionaryText(info, "SUPublicEDKey") != std::string_view(pins_.publicEDKey)) {
        return std::nullopt;
    }
    return !sandboxed.value_or(false);
}

} // namespace veltrane
