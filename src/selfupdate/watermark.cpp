#include "selfupdate/watermark.h"

#include <optional>
#include <string>

#include "app/resources.h"
#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/path_policy.h"
#include "selfupdate/envelope.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MAX_WATERMARK_BYTES = 131'072;
constexpr const char* DAMAGED = "Повреждена история обновлений";
constexpr const char* CONFLICT = "Откат или подмена ранее проверенного release запрещены";

std::string version_of(const core::Json& payload) {
    const core::Json* version = core::member(payload, "version");
    if (!version || !version->is_string()) throw ValueError("Некорректная версия обновления");
    return version->get<std::string>();
}

// The version a watermark that failed verification claims, read from its payload and nothing
// else; nothing when it claims none that can be read.
std::optional<VersionTuple> claimed_version(const std::string& text) {
    const std::optional<core::Json> watermark = core::try_parse_json(text);
    if (!watermark) return std::nullopt;
    const core::Json* payload = core::member(*watermark, "release");
    if (!payload) return std::nullopt;
    try {
        return version_tuple(version_of(*payload));
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

}  // namespace

void remember_release(const fs::path& root, const core::Json& envelope) {
    const core::Json payload = verify_signature(envelope);
    const VersionTuple version = version_tuple(version_of(payload));
    const VersionTuple running = version_tuple(app::CURRENT_VERSION());
    if (version <= running) throw ValueError("Откат установленной версии запрещён");

    const fs::path path = core::checked_path(root, WATERMARK_FILE);
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) {
        const std::uintmax_t size = fs::file_size(path, error);
        if (error || size > MAX_WATERMARK_BYTES) throw ValueError(DAMAGED);
        const std::optional<std::string> text = core::read_file(path);
        if (!text || static_cast<std::int64_t>(text->size()) > MAX_WATERMARK_BYTES) throw ValueError(DAMAGED);

        std::optional<core::Json> accepted;
        try {
            accepted = verify_signature(core::parse_json(*text));
        } catch (const ValueError&) {
            // A watermark that no longer verifies (a rotated key, a changed channel, damage)
            // gives way unless it claims a release above the running one: anything not above
            // it is refused by the check above anyway.
            const std::optional<VersionTuple> claimed = claimed_version(*text);
            if (claimed && *claimed > running) throw;
        }
        if (accepted) {
            const VersionTuple highest = version_tuple(version_of(*accepted));
            const bool same_content = accepted->value("sha256", core::Json()) == payload.value("sha256", core::Json());
            if (version < highest || (version == highest && !same_content)) throw ValueError(CONFLICT);
            if (version == highest) return;
        }
    }
    core::atomic_json(path, envelope);
}

}  // namespace korva::selfupdate
