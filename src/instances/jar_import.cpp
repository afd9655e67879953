// Adding a single mod JAR to an instance: copied next to its final name, renamed over it, and
// recorded as a local mod.

#include <mutex>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "instances/instance_locks.h"
#include "instances/mod_files.h"
#include "instances/names.h"
#include "instances/running_games.h"
#include "instances/transfer_service.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

fs::path InstanceTransferService::import_jar(std::string_view id, const fs::path& jar) const {
    std::error_code ec;
    const fs::path source = fs::weakly_canonical(fs::absolute(jar), ec);
    if (ec || !fs::is_regular_file(source, ec) || core::ascii_lower(core::utf8_of(source.extension())) != ".jar")
        throw ValueError("Выберите существующий .jar файл");
    const std::string name = safe_filename(core::utf8_of(source.filename()));
    const auto size = static_cast<std::int64_t>(fs::file_size(source));
    if (size > core::MAX_FILE_BYTES) throw ValueError("JAR exceeds size limit");

    // A mod install: refused under a running game, and the record changed under the instance's
    // lock so that no save in between is lost.
    std::lock_guard lock(instance_lock(id));
    const fs::path directory = instances_.path_for(id);
    ensure_not_running(directory);
    UserInstance instance = instances_.load(id);
    core::ensure_space(directory, size);

    const fs::path placed = core::checked_path(directory, "mods/" + name);
    core::Hasher digest(core::Hasher::Algorithm::sha512);
    {
        const core::PinnedDirectory mods(placed.parent_path(), true);
        const core::PinnedDirectory from = core::PinnedDirectory::resolved(source.parent_path());
        core::FileHandle handle = core::open_regular_file(from, name);
        core::FileSource reader(handle.get(), core::utf8_of(source));
        core::StagedFile staged(mods, "import-", ".part");
        core::copy_limited(reader, staged.sink(), core::MAX_FILE_BYTES, &digest);
        staged.finish();
        staged.commit(name, std::nullopt);
    }
    std::erase_if(instance.installed_mods, [&](const InstalledMod& mod) { return mod.filename == name; });
    instance.installed_mods.push_back(local_mod_record(name, digest.hex_digest(), true));
    instances_.save(instance);
    instances_.audit(id, "local_mod_added", Json{{"filename", name}});
    return placed;
}

}  // namespace korva::instances
