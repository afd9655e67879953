#include "devnet/signing_key.h"

#include <fstream>
#include <stdexcept>

#include "core/atomic_files.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/file_io.h"
#include "core/json.h"

namespace korva::devnet {

namespace fs = std::filesystem;
using core::Json;

SigningKey load_or_make_signing_key(const fs::path& data_dir, const std::string& file_name) {
    const fs::path file = data_dir / file_name;
    SigningKey key;
    if (fs::exists(file)) {
        std::ifstream in(file);
        // With exceptions off, bad JSON parses to a value that is not an object and is rejected
        // below.
        const Json kept = Json::parse(in, nullptr, false);
        if (!kept.is_object() || kept.value("keyId", "").empty())
            throw std::runtime_error("the signing key file cannot be used: " + file.string());
        key.key_id = kept["keyId"];
        key.private_key = core::hex_decode(kept.value("privateKey", ""));
    } else {
        key.key_id = "devnet-" + core::random_hex(8);
        key.private_key = core::ed25519_generate_private_key();
        // Written atomically, then narrowed to owner read and write.
        core::atomic_json(file, Json{{"keyId", key.key_id}, {"privateKey", core::hex_encode(key.private_key)}});
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }
    key.public_key = core::hex_encode(core::ed25519_public_key(key.private_key));
    return key;
}

}  // namespace korva::devnet
