#include "app/storage_root.h"

#include <cerrno>
#include <system_error>

#include "core/errors.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::app {

namespace fs = std::filesystem;

fs::path validate_storage(const fs::path& value) {
    if (!value.is_absolute()) throw ValueError("Укажите полный путь к папке сборок.");
    std::error_code error;
    if (!fs::is_directory(value.root_path(), error)) throw FileSystemError(ENOENT, "Диск с папкой сборок недоступен.");
    fs::path root = value.lexically_normal();
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();  // a trailing separator

    core::checked_path(root, "instances");
    core::PinnedDirectory directory(root, true);
    core::ensure_space(root, 0);
    {
        // Proves the disk takes a write here (not read-only, not full, permitted); the staged file
        // is removed when it goes out of scope, whether or not the write went through.
        core::StagedFile probe(directory, "korva-write-check-", ".tmp");
        probe.sink().write("KORVA");
        probe.finish();
    }
    for (const char* name : {"instances", "user-instances"})
        core::PinnedDirectory(core::checked_path(root, name), true);
    return root;
}

fs::path configured_storage_root(const core::Json& config, const fs::path& app_data) {
    std::string root = core::string_or(config, "install_root");
    fs::path path = root.empty() ? app_data : fs::path(root);
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return path;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute : canonical;
}

}  // namespace korva::app
