#include "support/test_ca.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/file_io.h"
#include "support/temp_dir.h"

namespace korva::test {

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

KeyPtr new_key() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr new_cert(const std::string& common_name, EVP_PKEY* key, long days = 1) {
    static std::atomic<long> serial{1};
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    X509_set_version(cert.get(), 2);
    // Serials differ between runs too: a kept CA issues new leaves at every start.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(::time(nullptr) % 1000000) * 1000 + serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400 * days);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

CertPtr new_ca_cert(EVP_PKEY* key, long days) {
    CertPtr cert = new_cert("KORVA Test CA", key, days);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "CA signature");
    return cert;
}

// The PEM text that `write` puts out.
std::string pem_text(const std::function<bool(BIO*)>& write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    check(bio && write(bio.get()), "PEM text");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certificate_pem(X509* cert) {
    return pem_text([cert](BIO* out) { return PEM_write_bio_X509(out, cert) == 1; });
}

template <typename T>
T read_pem(const std::filesystem::path& path, T (*read)(FILE*, T*, pem_password_cb*, void*)) {
    FILE* in = std::fopen(path.c_str(), "rb");
    check(in != nullptr, "PEM file");
    T value = read(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    check(value != nullptr, ("PEM file " + path.string()).c_str());
    return value;
}

}  // namespace

TestCa::TestCa(const std::filesystem::path& ca_file) : ca_file_(ca_file), key_(new_key()) {
    cert_ = new_ca_cert(key_.get(), 1);
    write_text(ca_file_, certificate_pem(cert_.get()));
}

TestCa TestCa::kept_in(const std::filesystem::path& dir) {
    TestCa ca;
    ca.ca_file_ = dir / "ca.pem";
    ca.leaf_days_ = 30;
    const std::filesystem::path key_file = dir / "ca-key.pem";
    if (std::filesystem::is_regular_file(ca.ca_file_) && std::filesystem::is_regular_file(key_file)) {
        ca.cert_.reset(read_pem<X509*>(ca.ca_file_, &PEM_read_X509));
        ca.key_.reset(read_pem<EVP_PKEY*>(key_file, &PEM_read_PrivateKey));
        check(X509_check_private_key(ca.cert_.get(), ca.key_.get()) == 1, "kept CA key does not match its certificate");
        return ca;
    }
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    ca.key_ = new_key();
    ca.cert_ = new_ca_cert(ca.key_.get(), 3650);
    // Written whole or not at all, so that a run cut short leaves nothing half-written to load; the
    // key readable by its owner only, as the atomic write makes it, the certificate by anyone.
    const std::string key_pem = pem_text([&](BIO* out) {
        return PEM_write_bio_PrivateKey(out, ca.key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    core::write_file_atomically(key_file, key_pem, ".", ".part");
    core::write_file_atomically(ca.ca_file_, certificate_pem(ca.cert_.get()), ".", ".part");
    std::filesystem::permissions(ca.ca_file_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::replace);
    return ca;
}

Leaf TestCa::issue(const std::string& host_name) const {
    Leaf leaf{nullptr, new_key()};
    leaf.cert = new_cert(host_name, leaf.key.get(), leaf_days_);
    X509_set_issuer_name(leaf.cert.get(), X509_get_subject_name(cert_.get()));
    add_extension(leaf.cert.get(), cert_.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(leaf.cert.get(), cert_.get(), NID_ext_key_usage, "serverAuth");
    add_extension(leaf.cert.get(), cert_.get(), NID_subject_alt_name, ("DNS:" + host_name).c_str());
    add_extension(leaf.cert.get(), cert_.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(leaf.cert.get(), key_.get(), EVP_sha256()) > 0, "leaf signature");
    return leaf;
}

}  // namespace korva::test
