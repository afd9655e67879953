#pragma once
// Sending a submission's file to the control plane in parts, so that an upload cut short
// resumes where it stopped: the open session is kept in the recovery file until the service
// confirms the completed upload, and a later attempt sends only the parts the service does not
// already hold with the right digest.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/json.h"
#include "services/control_plane_client.h"
#include "services/upload_recovery.h"
#include "services/upload_session.h"

namespace korva::services {

// Bytes covered so far, and the file's size.
using UploadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Uploads `file` as the `kind` file of the submission and returns the service's answer to the
// completed upload. Throws ValueError "Invalid submission id"; ValueError "Invalid upload
// session" for an opened session without a usable id or with a part size outside
// MIN..MAX_UPLOAD_PART_SIZE or more than MAX_UPLOAD_PARTS parts; IntegrityError "File changed
// during upload" when the file's size or content moved while it was sent; the client's errors
// and the file's. A stored session the service no longer knows (gone, expired or already
// completed) is dropped and the upload starts afresh, once.
core::Json upload_submission_file(const ControlPlaneClient& client, const UploadRecovery& recovery,
                                  const std::string& submission_id, const std::string& kind,
                                  const std::filesystem::path& file, const UploadProgress& progress = {});

}  // namespace korva::services
