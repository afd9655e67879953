#pragma once
// A creator's submissions as the control plane keeps them: what the session may do, creating
// and listing submissions, uploading their files, and finalising or withdrawing them.

#include <filesystem>
#include <optional>
#include <string>

#include "core/json.h"
#include "services/control_plane_client.h"
#include "services/submission_upload.h"
#include "services/upload_recovery.h"

namespace korva::services {

// The capabilities the capabilities answer grants, texts such as "review:read" (see list_member).
core::Json granted_capabilities(const core::Json& answer);
// The creator's submissions in the list's answer (see list_member).
core::Json submission_list_of(const core::Json& answer);
// The submission a submission's answer holds, or nothing when it holds none or null.
std::optional<core::Json> submission_of(const core::Json& answer);

class RemoteSubmissionRepository {
public:
    // `recovery_file` keeps the sessions of unfinished uploads between attempts; one upload at a
    // time per file.
    RemoteSubmissionRepository(ControlPlaneClient client, std::filesystem::path recovery_file);

    // The answer; its "capabilities" lists texts such as "review:read".
    core::Json capabilities() const;
    // Creates a submission from `metadata`; `idempotency_key` repeats an earlier attempt.
    core::Json create(const core::Json& metadata,
                      const std::optional<std::string>& idempotency_key = std::nullopt) const;
    core::Json list() const;
    std::optional<core::Json> get(const std::string& submission_id) const;
    // See upload_submission_file.
    core::Json upload(const std::string& submission_id, const std::string& kind, const std::filesystem::path& file,
                      const UploadProgress& progress = {}) const;
    core::Json finalize(const std::string& submission_id) const;
    core::Json withdraw(const std::string& submission_id) const;

private:
    core::Json post_action(const std::string& submission_id, const char* action) const;

    ControlPlaneClient client_;
    UploadRecovery recovery_;
};

}  // namespace korva::services
