#include "services/submission_upload.h"

#include <map>
#include <set>

#include "core/errors.h"
#include "core/hasher.h"
#include "core/random_access_file.h"
#include "core/uuid.h"

namespace korva::services {

namespace {

using core::Json;

constexpr std::size_t HASH_BLOCK = 1024 * 1024;
constexpr const char* INVALID_SESSION = "Invalid upload session";

// The service no longer has the upload: it expired, was cleared, or was completed by a request
// whose answer never arrived. Its session is of no further use.
bool is_upload_gone(const RemotePublishingError& error) {
    static const std::set<std::string> CODES = {
        "UPLOAD_NOT_FOUND", "UPLOAD_UNKNOWN",          "UPLOAD_EXPIRED",           "UPLOAD_GONE", "UPLOAD_COMPLETE",
        "UPLOAD_COMPLETED", "UPLOAD_ALREADY_COMPLETE", "UPLOAD_ALREADY_COMPLETED", "NOT_FOUND"};
    return error.status() == 404 || error.status() == 410 || CODES.count(error.code()) != 0;
}

class ResumableUpload {
public:
    ResumableUpload(const ControlPlaneClient& client, const UploadRecovery& recovery, const std::string& submission_id,
                    const std::string& kind, const std::filesystem::path& path)
        : client_(client),
          recovery_(recovery),
          submission_(id_segment(submission_id, "Invalid submission id")),
          kind_(kind),
          file_(path),
          size_(file_.size()),
          sha256_(whole_digest()),
          fingerprint_(upload_fingerprint(submission_id, kind, size_, sha256_)) {}

    Json run(const UploadProgress& progress) {
        std::optional<UploadSession> stored = stored_session();
        if (stored) {
            try {
                return send(*stored, held_parts(*stored), progress);
            } catch (const RemotePublishingError& error) {
                if (!is_upload_gone(error)) throw;
                recovery_.remove(fingerprint_);
            }
        }
        return send(open(), {}, progress);
    }

private:
    std::string whole_digest() const {
        core::Hasher digest;
        for (std::int64_t offset = 0; offset < size_; offset += HASH_BLOCK)
            digest.update(file_.read_at(offset, block_at(offset, HASH_BLOCK)));
        return digest.hex_digest();
    }

    std::size_t block_at(std::int64_t offset, std::int64_t block) const {
        return static_cast<std::size_t>(std::min(block, size_ - offset));
    }

    // The stored session, given the completion key it keeps for its whole life. A stored entry
    // that is not a usable session is treated as none: a fresh upload replaces it.
    std::optional<UploadSession> stored_session() const {
        std::optional<Json> entry = recovery_.find(fingerprint_);
        if (!entry || !entry->is_object()) return std::nullopt;
        std::optional<UploadSession> session = read_upload_session(*entry, size_);
        if (session && session->completion_key.empty()) {
            session->completion_key = core::random_uuid();
            (*entry)[UPLOAD_COMPLETION_KEY] = session->completion_key;
            recovery_.store(fingerprint_, *entry);
        }
        return session;
    }

    // Opens an upload and stores its session at once, together with the key its completion
    // will carry: a completion whose answer is lost can then be repeated as the same request.
    UploadSession open() const {
        Json body = {{"kind", kind_}, {"size", size_}, {"sha256", sha256_}};
        Json answer = client_.request("/api/v1/submissions/" + submission_ + "/uploads", "POST", body, std::nullopt,
                                      {idempotency_header()});
        std::optional<UploadSession> session = read_upload_session(answer, size_);
        if (!session) throw ValueError(INVALID_SESSION);
        session->completion_key = core::random_uuid();
        answer[UPLOAD_COMPLETION_KEY] = session->completion_key;
        recovery_.store(fingerprint_, answer);
        return *session;
    }

    // What the service holds of the upload already.
    std::map<std::int64_t, std::string> held_parts(const UploadSession& session) const {
        return held_upload_parts(client_.request("/api/v1/uploads/" + session.id), session.part_count);
    }

    Json send(const UploadSession& session, const std::map<std::int64_t, std::string>& held,
              const UploadProgress& progress) const {
        core::Hasher whole;
        for (std::int64_t n = 1; n <= session.part_count; ++n) {
            const std::int64_t offset = (n - 1) * session.part_size;
            const std::string bytes = file_.read_at(offset, block_at(offset, session.part_size));
            whole.update(bytes);
            const std::string digest = core::sha256_hex(bytes);
            auto kept = held.find(n);
            if (kept == held.end() || kept->second != digest) {
                client_.request("/api/v1/uploads/" + session.id + "/parts/" + std::to_string(n), "PUT", std::nullopt,
                                bytes, {{"Content-Type", "application/octet-stream"}, {"X-Part-Sha256", digest}});
            }
            if (progress) progress(offset + static_cast<std::int64_t>(bytes.size()), size_);
        }
        // The parts sent must make up the file that was fingerprinted, or the service would
        // assemble a file nobody chose.
        if (whole.hex_digest() != sha256_ || file_.current_size() != size_)
            throw IntegrityError("File changed during upload");
        Json answer = client_.request("/api/v1/uploads/" + session.id + "/complete", "POST", Json::object(),
                                      std::nullopt, {idempotency_header(session.completion_key)});
        recovery_.remove(fingerprint_);
        return answer;
    }

    const ControlPlaneClient& client_;
    const UploadRecovery& recovery_;
    const std::string submission_;
    const std::string kind_;
    const core::RandomAccessFile file_;
    const std::int64_t size_;
    const std::string sha256_;
    const std::string fingerprint_;
};

}  // namespace

Json upload_submission_file(const ControlPlaneClient& client, const UploadRecovery& recovery,
                            const std::string& submission_id, const std::string& kind,
                            const std::filesystem::path& file, const UploadProgress& progress) {
    return ResumableUpload(client, recovery, submission_id, kind, file).run(progress);
}

}  // namespace korva::services
