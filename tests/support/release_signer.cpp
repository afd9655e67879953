#include "support/release_signer.h"

#include <stdlib.h>

#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "support/temp_dir.h"

namespace korva::test {

ReleaseSigner::ReleaseSigner(std::string key_id)
    : ReleaseSigner(std::move(key_id), core::ed25519_generate_private_key()) {}

ReleaseSigner::ReleaseSigner(std::string key_id, std::string private_key)
    : key_id_(std::move(key_id)), private_key_(std::move(private_key)) {}

const ReleaseSigner& ReleaseSigner::trusted() {
    static const ReleaseSigner signer("test-release", std::string(32, '\x2a'));
    return signer;
}

std::string ReleaseSigner::public_key_hex() const {
    return core::hex_encode(core::ed25519_public_key(private_key_));
}

core::Json ReleaseSigner::sign(const core::Json& payload) const {
    const std::string signature = core::ed25519_sign(private_key_, core::canonical_json(payload));
    return core::Json{
        {"schema", 2}, {"key_id", key_id_}, {"signature", core::base64_encode(signature)}, {"release", payload}};
}

void trust_release_signer(bool packaged) {
    static TempDir dir;
    const std::filesystem::path file = dir / "devnet.json";
    const ReleaseSigner& signer = ReleaseSigner::trusted();
    const core::Json document{{"releaseKey", {{"keyId", signer.key_id()}, {"publicKey", signer.public_key_hex()}}},
                              {"selfUpdate", {{"packaged", packaged}}}};
    write_text(file, document.dump());
    ::setenv("KORVA_DEVNET_FILE", file.c_str(), 1);
}

}  // namespace korva::test
