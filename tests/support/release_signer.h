#pragma once
// Plays the launcher's release signer in tests: an Ed25519 key that signs release payloads into
// envelopes, and the development network file through which a test process trusts it. The
// launcher reads its trust store once per process, so every test trusts the same fixed key.

#include <string>

#include "core/json.h"

namespace korva::test {

class ReleaseSigner {
public:
    // A fresh key, trusted by nobody.
    explicit ReleaseSigner(std::string key_id = "stranger");
    ReleaseSigner(std::string key_id, std::string private_key);

    // The key that trust_release_signer makes the test process trust.
    static const ReleaseSigner& trusted();

    const std::string& key_id() const { return key_id_; }
    std::string public_key_hex() const;

    // {"schema": 2, "key_id", "signature", "release": payload}.
    core::Json sign(const core::Json& payload) const;

private:
    std::string key_id_;
    std::string private_key_;
};

// Points KORVA_DEVNET_FILE at a file of this process that names ReleaseSigner::trusted() as the
// development release key and says whether the build acts as the packaged executable. Call it
// before anything reads the trust store; calling it again only changes `packaged`.
void trust_release_signer(bool packaged = false);

}  // namespace korva::test
