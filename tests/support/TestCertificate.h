#pragma once

#include <filesystem>

#include "tests/support/Sandbox.h"

namespace veltrane::testing {

// A self-signed certificate for "localhost", 127.0.0.1 and ::1 with its private key, made at run
// time and kept as PEM files in a temporary folder that lives as long as the object. Clients trust
// it by adding `certificatePath()` as an extra trusted certificate; verification stays on.
class TestCertificate {
public:
    // Makes a new P-256 key and a certificate valid from one day ago for two days.
    TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // The certificate of this test process, made on first use so that each test does not pay for
    // a new key. Loopback HTTPS servers use it unless they are given another.
    [[nodiscard]] static const TestCertificate& shared();

    [[nodiscard]] const std::filesystem::path& certificatePath() const { return certificatePath_; }
    [[nodiscard]] const std::filesystem::path& keyPath() const { return keyPath_; }

private:
    Sandbox folder_;
    std::filesystem::path certificatePath_;
    std::filesystem::path keyPath_;
};

} // namespace veltrane::testing
