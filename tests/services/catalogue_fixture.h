#pragma once
// The signed world catalogue on a TLS bench host: a signer with a fresh key the client trusts,
// the envelope it serves (as JSON or as raw text), and the client's state and cache files.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/json.h"
#include "services/remote_world_catalogue.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace korva::services::test {

inline const std::string KEY_ID = "korva-2026";

// An envelope of `catalogue` signed over its canonical form.
inline core::Json signed_envelope(const core::Json& catalogue, const std::string& private_key,
                                  const std::string& key_id = KEY_ID) {
    const std::string signature = core::ed25519_sign(private_key, core::canonical_json(catalogue));
    return core::Json{
        {"schema", 1}, {"keyId", key_id}, {"signature", core::base64_encode(signature)}, {"catalogue", catalogue}};
}

inline core::Json catalogue_of(std::int64_t sequence, const std::string& name = "Rivetholm") {
    return core::Json{
        {"sequence", sequence},
        {"worlds", core::Json::array({core::Json{
                       {"id", "rivetholm"}, {"name", name}, {"imageUrl", "https://cdn.korva.test/r.png"}}})}};
}

// A file's bytes, or a mark for a missing file: to show that a refusal changed nothing.
inline std::string snapshot(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? korva::test::read_text(file) : "<missing>";
}

class CatalogueTest : public ::testing::Test {
protected:
    const std::string private_key_ = core::ed25519_generate_private_key();
    TrustedCatalogueKeys keys_{{KEY_ID, core::hex_encode(core::ed25519_public_key(private_key_))}};
    korva::test::TempDir dir_;
    std::filesystem::path state_ = dir_ / "catalogue/state.json";
    std::filesystem::path cache_ = dir_ / "catalogue/cache.json";

    std::mutex mutex_;
    std::string body_;  // what the service answers; goes after the bench stops
    korva::test::TlsBench bench_;
    korva::test::TlsHost& service_ = bench_.add_host("api.catalogue.test");

    ~CatalogueTest() override { bench_.stop(); }

    void SetUp() override {
        service_.server().Get("/api/v1/catalogue", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(body_, "application/json");
        });
    }

    void serve_text(std::string text) {
        std::lock_guard lock(mutex_);
        body_ = std::move(text);
    }
    void serve(const core::Json& envelope) { serve_text(envelope.dump()); }

    core::Json sign(const core::Json& catalogue) const { return signed_envelope(catalogue, private_key_); }

    RemoteWorldCatalogueRepository remote(std::optional<TrustedCatalogueKeys> keys = std::nullopt) const {
        return RemoteWorldCatalogueRepository(service_.url("/api/v1/catalogue"), keys.value_or(keys_), state_, cache_,
                                              bench_.transport());
    }

    // Accepts `catalogue` through the client, as an earlier fetch would have.
    void accept(const core::Json& catalogue) {
        serve(sign(catalogue));
        remote().list_worlds();
    }
};

}  // namespace korva::services::test
