#include "support/test_ca.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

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

CertPtr new_cert(const std::string& common_name, EVP_PKEY* key) {
    static std::atomic<long> serial{1};
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

}  // namespace

TestCa::TestCa(const std::filesystem::path& ca_file) : ca_file_(ca_file), key_(new_key()) {
    cert_ = new_cert("KORVA Test CA", key_.get());
    X509_set_issuer_name(cert_.get(), X509_get_subject_name(cert_.get()));
    add_extension(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert_.get(), cert_.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert_.get(), key_.get(), EVP_sha256()) > 0, "CA signature");

    FILE* out = std::fopen(ca_file_.c_str(), "wb");
    check(out != nullptr, "CA file");
    bool written = PEM_write_X509(out, cert_.get()) == 1;
    std::fclose(out);
    check(written, "CA file write");
}

Leaf TestCa::issue(const std::string& host_name) const {
    Leaf leaf{nullptr, new_key()};
    leaf.cert = new_cert(host_name, leaf.key.get());
    X509_set_issuer_name(leaf.cert.get(), X509_get_subject_name(cert_.get()));
    add_extension(leaf.cert.get(), cert_.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(leaf.cert.get(), cert_.get(), NID_ext_key_usage, "serverAuth");
    add_extension(leaf.cert.get(), cert_.get(), NID_subject_alt_name, ("DNS:" + host_name).c_str());
    add_extension(leaf.cert.get(), cert_.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(leaf.cert.get(), key_.get(), EVP_sha256()) > 0, "leaf signature");
    return leaf;
}

}  // namespace korva::test
