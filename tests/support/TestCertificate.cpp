#include "tests/support/TestCertificate.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "Veltrane/Support/FileIO.h"

namespace veltrane::testing {
namespace {

constexpr long oneDayInSeconds = 24 * 60 * 60;
constexpr int serialNumberBits = 64;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct NumberDeleter {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

[[noreturn]] void fail(const std::string& step) {
    std::string detail;
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        detail += detail.empty() ? "" : "; ";
        detail += text;
    }
    throw std::runtime_error("cannot make the test certificate: " + step +
                             (detail.empty() ? "" : " (" + detail + ")"));
}

void check(int result, const std::string& step) {
    if (result != 1) {
        fail(step);
    }
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!extension) {
        fail(std::string("extension ") + OBJ_nid2sn(nid));
    }
    check(X509_add_ext(certificate, extension.get(), -1), "adding an extension");
}

template <typename Write>
std::string pemText(Write write, const std::string& step) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) {
        fail(step);
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

TestCertificate::TestCertificate()
    : certificatePath_(folder_ / "localhost.pem")
    , keyPath_(folder_ / "localhost-key.pem") {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("key generation");
    }
    std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    if (!certificate) {
        fail("allocation");
    }
    check(X509_set_version(certificate.get(), X509_VERSION_3), "version");

    // A random serial number: clients may remember certificates by issuer and serial.
    std::unique_ptr<BIGNUM, NumberDeleter> serial(BN_new());
    if (!serial ||
        BN_rand(serial.get(), serialNumberBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) == nullptr) {
        fail("serial number");
    }

    // Valid a day either side of now, so clock skew between steps of a test never matters.
    if (X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -oneDayInSeconds) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), oneDayInSeconds) == nullptr) {
        fail("validity");
    }
    check(X509_set_pubkey(certificate.get(), key.get()), "public key");

    X509_NAME* name = X509_get_subject_name(certificate.get());
    const auto* organization = reinterpret_cast<const unsigned char*>("Veltrane Tests");
    const auto* commonName = reinterpret_cast<const unsigned char*>("localhost");
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organization, -1, -1, 0),
          "organization");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0),
          "common name");
    check(X509_set_issuer_name(certificate.get(), name), "issuer");

    // Self-signed and trusted directly, so it is its own authority.
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), NID_subject_key_identifier, "hash");
    addExtension(certificate.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");

    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        fail("signing");
    }

    const auto certificateText = pemText(
        [&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }, "certificate PEM");
    const auto keyText = pemText(
        [&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        },
        "key PEM");
    writeFileAtomically(certificatePath_, certificateText);
    writeFileAtomically(keyPath_, keyText,
                        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

const TestCertificate& TestCertificate::shared() {
    static const TestCertificate certificate;
    return certificate;
}

} // namespace veltrane::testing
