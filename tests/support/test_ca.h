#pragma once
// A certificate authority made at test time, and server certificates it signs. Nothing is
// stored outside the test's own temporary directory.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace korva::test {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

struct Leaf {
    CertPtr cert;
    KeyPtr key;
};

class TestCa {
public:
    // Makes the CA and writes its certificate as PEM to `ca_file`.
    explicit TestCa(const std::filesystem::path& ca_file);

    // A CA kept in `dir` (ca.pem, ca-key.pem readable by the owner only) across runs: loaded
    // when both files are there, else made and written. Its leaves are valid for 30 days.
    static TestCa kept_in(const std::filesystem::path& dir);

    // A server certificate for one host name (subjectAltName DNS), valid for a day.
    Leaf issue(const std::string& host_name) const;

    const std::filesystem::path& ca_file() const { return ca_file_; }

private:
    TestCa() = default;

    std::filesystem::path ca_file_;
    CertPtr cert_;
    KeyPtr key_;
    long leaf_days_ = 1;
};

}  // namespace korva::test
