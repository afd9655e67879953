#pragma once
// The file that lets an interrupted upload resume: it maps each upload's fingerprint (which
// submission, which kind of file, and that file's exact size and content) to the session the
// service opened for it. A file changed in any byte has another fingerprint and starts afresh.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::services {

// "<submission id>:<kind>:<size>:<sha256>", the digest in lower-case hexadecimal.
std::string upload_fingerprint(std::string_view submission_id, std::string_view kind, std::int64_t size,
                               std::string_view sha256);

class UploadRecovery {
public:
    explicit UploadRecovery(std::filesystem::path file);

    // The session stored under `fingerprint`, as it was stored.
    std::optional<core::Json> find(const std::string& fingerprint) const;
    // Rewrite the file with `session` under `fingerprint` (atomic_json's errors).
    void store(const std::string& fingerprint, const core::Json& session) const;
    void remove(const std::string& fingerprint) const;

private:
    // The stored map. A missing or unreadable file, or one that is not a JSON object, is an empty
    // map: it only ever saves work, and losing it costs a fresh upload.
    core::Json read() const;

    std::filesystem::path file_;
};

}  // namespace korva::services
