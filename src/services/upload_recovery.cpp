/*
 * Keeps the recovery file as one JSON object from upload fingerprint to session. find, store and
 * remove each reread the whole file through read. store and remove then write the whole object
 * back with atomic_json, so nothing but the path is kept between calls.
 */
#include "services/upload_recovery.h"

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_io.h"

namespace korva::services {

using core::Json;

std::string upload_fingerprint(std::string_view submission_id, std::string_view kind, std::int64_t size,
                               std::string_view sha256) {
    // Example: ("s1", "client", 1048576, "abc") gives "s1:client:1048576:abc".
    return std::string(submission_id) + ":" + std::string(kind) + ":" + std::to_string(size) + ":" +
           std::string(sha256);
}

UploadRecovery::UploadRecovery(std::filesystem::path file) : file_(std::move(file)) {}

Json UploadRecovery::read() const {
    std::optional<std::string> text;
    try {
        text = core::read_file(file_);
    } catch (const FileSystemError&) {
        return Json::object();
    }
    std::optional<Json> stored = text ? core::try_parse_json(*text) : std::nullopt;
    return stored && stored->is_object() ? std::move(*stored) : Json::object();
}

std::optional<Json> UploadRecovery::find(const std::string& fingerprint) const {
    Json stored = read();
    const Json* session = core::member(stored, fingerprint);
    if (!session) return std::nullopt;
    return *session;
}

void UploadRecovery::store(const std::string& fingerprint, const Json& session) const {
    Json stored = read();
    // Assignment replaces any earlier session under the same fingerprint and leaves the other
    // entries as they were.
    stored[fingerprint] = session;
    core::atomic_json(file_, stored);
}

void UploadRecovery::remove(const std::string& fingerprint) const {
    Json stored = read();
    // Erasing a fingerprint that is absent leaves the map unchanged, but the file is still
    // rewritten.
    stored.erase(fingerprint);
    core::atomic_json(file_, stored);
}

}  // namespace korva::services
