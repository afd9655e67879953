#pragma once
// The network's control plane on the stand-in's service host, for the demo accounts' sessions:
// capabilities (every account may submit; the administrator also reviews, publishes to staging
// and sees the technical overview), submissions with part-wise uploads that can be resumed, the
// review inbox and its decisions, publishing to the staging catalogue, an audit trail, and the
// world catalogue itself, signed with an Ed25519 key the stand-in makes at its first start and
// keeps, readable by the owner only, in its own folder. Publishing signs a catalogue with the
// next sequence number.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/tls_bench.h"

namespace korva::devnet {

class AccountService;

inline constexpr const char* CATALOGUE_PATH = "/api/v1/catalogue";
// Parts of this size make even a small pack's upload come in several parts.
inline constexpr std::int64_t STANDIN_PART_SIZE = 256 * 1024;

// The stand-in's catalogue key: its id and the 32-byte public key as lower-case hexadecimal.
struct CatalogueKey {
    std::string key_id;
    std::string public_key;
};

class ControlPlane {
public:
    // Serves on `host` for the sessions of `accounts`, with `worlds` in the first catalogue; the
    // key lives in `data_dir`/catalogue-key.json.
    ControlPlane(test::TlsHost& host, const AccountService& accounts, const std::filesystem::path& data_dir,
                 std::vector<core::Json> worlds);

    const CatalogueKey& key() const { return key_; }
    // Signs the catalogue again with the next sequence number and answers it.
    std::int64_t publish_catalogue();
    std::int64_t catalogue_sequence() const;

private:
    struct Upload {
        std::string submission_id;
        std::string kind;
        std::int64_t size = 0;
        std::string sha256;
        std::map<std::int64_t, std::string> parts;  // part number -> bytes
        bool complete = false;
        core::Json completion;  // the answer to the completion, repeated for its key
        std::string completion_key;
    };

    void serve(test::TlsHost& host);
    core::Json sign(const core::Json& catalogue) const;
    // Signs the worlds as the next catalogue; the caller holds the lock.
    std::int64_t sign_next();
    void audit(const std::string& actor, const std::string& action, const std::string& target);
    core::Json overview() const;

    const AccountService& accounts_;
    CatalogueKey key_;
    std::string private_key_;  // 32 raw bytes
    mutable std::mutex mutex_;
    std::vector<core::Json> worlds_;
    std::int64_t sequence_ = 0;
    core::Json envelope_;
    std::map<std::string, core::Json> submissions_;  // id -> record, in id order
    std::map<std::string, Upload> uploads_;
    std::map<std::string, core::Json> answered_;  // "<route> <idempotency key>" -> answer
    std::vector<core::Json> events_;
};

}  // namespace korva::devnet
