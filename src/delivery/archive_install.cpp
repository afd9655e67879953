#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/file_transaction.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "delivery/archive_extract.h"
#include "delivery/archive_form.h"
#include "delivery/audit.h"
#include "delivery/pack_layout.h"
#include "delivery/pack_state.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

constexpr std::string_view STAGING_PREFIX = "korva-update-";

// The staging directory of one install, on the game directory's own disk so that the space
// check counts the right disk and nothing of the pack passes through a shared temporary
// directory. Removed on every way out; one left by a crash is removed by the next install.
class ArchiveStaging {
public:
    explicit ArchiveStaging(const fs::path& game_dir) : state_dir_(core::checked_path(game_dir, STATE_DIR)) {
        remove_stale_staging(game_dir);
        name_ = std::string(STAGING_PREFIX) + core::random_hex(12);
        core::PinnedDirectory(core::checked_path(state_dir_, name_), true);
    }
    ArchiveStaging(const ArchiveStaging&) = delete;
    ArchiveStaging& operator=(const ArchiveStaging&) = delete;
    ~ArchiveStaging() {
        try {
            remove();
        } catch (...) {
            // Already failing with the error that matters; the next install clears it.
        }
    }

    fs::path path() const { return state_dir_ / name_; }
    void remove() {
        if (!name_.empty()) core::remove_owned_tree(state_dir_, name_);
        name_.clear();
    }

private:
    fs::path state_dir_;
    std::string name_;
};

}  // namespace

void remove_stale_staging(const fs::path& game_dir) {
    const fs::path state_dir = core::checked_path(game_dir, STATE_DIR);
    if (core::entry_kind(state_dir) != core::EntryKind::directory) return;
    const core::PinnedDirectory state(state_dir);
    for (const std::string& name : state.list())
        if (name.starts_with(STAGING_PREFIX) && state.kind(name) == core::EntryKind::directory)
            core::remove_owned_tree(state_dir, name);
}

void install_archive(const fs::path& game_dir, const fs::path& archive, const PackRelease& release,
                     DeliveryRecorder& recorder) {
    read_pack_state(game_dir);  // an invalid state stops the install before anything is unpacked
    recorder.log("Устанавливаю сборку " + release.version + "…");
    core::PinnedDirectory(game_dir, true);
    ArchiveStaging staging(game_dir);
    const UnpackedPack pack = unpack_archive(archive, game_dir, staging.path());

    Json state = Json::object();
    state["version"] = release.version;
    state["sha256"] = release.sha256;
    state["url"] = release.url;
    Json managed = Json::object();
    for (const auto& record : pack.managed) managed[record.path] = record.sha256;
    state["managed_files"] = std::move(managed);
    state["optional_mods"] = pack.optional_mods;
    core::file_transaction::apply(game_dir, TRANSACTION_SCOPE, staging.path(), pack.managed, pack.deletions, PACK_STATE,
                                  state);
    staging.remove();
    audit_installation(game_dir, recorder);
    recorder.log("Сборка " + release.version + " установлена");
}

}  // namespace korva::delivery
