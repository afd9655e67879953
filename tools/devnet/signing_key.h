#pragma once
// An Ed25519 key the stand-in signs with, made at its first start and kept (owner-only) in its
// data folder, so a launcher that trusted it once keeps trusting it across restarts.

#include <filesystem>
#include <string>

namespace korva::devnet {

struct SigningKey {
    std::string key_id;       // "devnet-" and 8 hex digits
    std::string public_key;   // 64 lower-case hex digits
    std::string private_key;  // 32 raw bytes
};

// The key kept in `data_dir`/`file_name`, or a new one written there. Throws std::runtime_error
// for a file that cannot be used.
SigningKey load_or_make_signing_key(const std::filesystem::path& data_dir, const std::string& file_name);

}  // namespace korva::devnet
