#pragma once
// What the control plane says about an upload in parts: the session it opened (also kept in the
// recovery file between attempts) and the parts it already holds. Everything the parts loop
// sizes itself by is checked here, before any part is read or held.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json.h"

namespace korva::services {

inline constexpr std::int64_t DEFAULT_UPLOAD_PART_SIZE = 16 * 1024 * 1024;
// The part sizes accepted from the service: each part is held in memory while it is sent.
inline constexpr std::int64_t MIN_UPLOAD_PART_SIZE = 64 * 1024;
inline constexpr std::int64_t MAX_UPLOAD_PART_SIZE = 64 * 1024 * 1024;
inline constexpr std::int64_t MAX_UPLOAD_PARTS = 10'000;
// The member of a session that keeps the key its completion carries.
inline constexpr const char* UPLOAD_COMPLETION_KEY = "completionKey";

struct UploadSession {
    std::string id;  // already one encoded path segment
    std::int64_t part_size = DEFAULT_UPLOAD_PART_SIZE;
    std::int64_t part_count = 0;
    std::string completion_key;  // empty when none was kept
};

// The usable session for a file of `file_size` bytes in what the service sent or what was
// stored, or nothing: no "uploadId" that stands as one path segment, a "partSize" that is no
// integer within MIN..MAX_UPLOAD_PART_SIZE, or more than MAX_UPLOAD_PARTS parts. A
// UPLOAD_COMPLETION_KEY that cannot stand as a path segment is left out.
std::optional<UploadSession> read_upload_session(const core::Json& value, std::int64_t file_size);

// Part number → digest of the parts an upload's status answer says the service holds. Entries
// without an integer "part_number" and a text "sha256", and numbers outside 1..part_count (not
// ours), are ignored.
std::map<std::int64_t, std::string> held_upload_parts(const core::Json& status, std::int64_t part_count);

}  // namespace korva::services
