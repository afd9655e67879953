/*
 * Checks what the control plane says about an upload in parts before the parts loop sizes itself
 * by it. read_upload_session turns a fresh or recovered session object into an UploadSession whose
 * part count comes from the file size. held_upload_parts then keeps only status entries numbered
 * within that count.
 */
#include "services/upload_session.h"

#include "services/service_urls.h"

namespace korva::services {

namespace {

using core::Json;

std::int64_t parts_of(std::int64_t size, std::int64_t part_size) {
    // Ceiling division. A 40 MiB file in 16 MiB parts gives 2 + 1 = 3 parts, exactly 32 MiB gives
    // 2, and size 0 gives 0. part_size is never zero here, since it is the default or at least
    // MIN_UPLOAD_PART_SIZE.
    return size / part_size + (size % part_size != 0 ? 1 : 0);
}

}  // namespace

std::optional<UploadSession> read_upload_session(const Json& value, std::int64_t file_size) {
    const Json* id = core::member(value, "uploadId");
    if (!id || !id->is_string() || !is_safe_segment(id->get<std::string>())) return std::nullopt;
    UploadSession session;
    // path_segment encodes the id once, so UploadSession::id can go into a URL path as it is.
    session.id = path_segment(id->get<std::string>());
    const Json* part_size = core::member(value, "partSize");
    // An absent or null "partSize" keeps the 16 MiB default.
    if (part_size && !part_size->is_null()) {
        if (!part_size->is_number_integer()) return std::nullopt;
        // An unsigned number is compared as uint64 first, so a value beyond int64's range is
        // refused instead of being read as int64.
        const bool in_range = part_size->is_number_unsigned()
                                  ? part_size->get<std::uint64_t>() <= std::uint64_t{MAX_UPLOAD_PART_SIZE}
                                  : part_size->get<std::int64_t>() <= MAX_UPLOAD_PART_SIZE;
        // Negative and too-small sizes are refused here, after the upper bound has been checked.
        if (!in_range || part_size->get<std::int64_t>() < MIN_UPLOAD_PART_SIZE) return std::nullopt;
        session.part_size = part_size->get<std::int64_t>();
    }
    session.part_count = parts_of(file_size, session.part_size);
    // At the largest part size of 64 MiB, 10,000 parts cover files up to 625 GiB.
    if (session.part_count > MAX_UPLOAD_PARTS) return std::nullopt;
    const Json* key = core::member(value, UPLOAD_COMPLETION_KEY);
    // A completion key that fails the check is simply dropped, leaving completion_key empty. The
    // session is still returned.
    if (key && key->is_string() && is_safe_segment(key->get<std::string>()))
        session.completion_key = key->get<std::string>();
    return session;
}

std::map<std::int64_t, std::string> held_upload_parts(const Json& status, std::int64_t part_count) {
    std::map<std::int64_t, std::string> held;
    const Json* parts = core::member(status, "parts");
    if (!parts || !parts->is_array()) return held;
    for (const Json& part : *parts) {
        const Json* number = core::member(part, "part_number");
        const Json* digest = core::member(part, "sha256");
        if (!number || !number->is_number_integer() || !digest || !digest->is_string()) continue;
        // Unsigned numbers above MAX_UPLOAD_PARTS are skipped before the int64 read, which could
        // otherwise turn a huge value negative.
        if (number->is_number_unsigned() && number->get<std::uint64_t>() > std::uint64_t{MAX_UPLOAD_PARTS}) continue;
        const std::int64_t n = number->get<std::int64_t>();
        // If a part number repeats, the digest of its last entry wins.
        if (n >= 1 && n <= part_count) held[n] = digest->get<std::string>();
    }
    return held;
}

}  // namespace korva::services
