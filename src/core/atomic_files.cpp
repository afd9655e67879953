#include "core/atomic_files.h"

#include "core/errors.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

// The file name of an absolute path, checked as a child of its directory.
std::string checked_name(const fs::path& absolute) {
    std::string name = utf8_of(absolute.filename());
    checked_path(absolute.parent_path(), name);
    return name;
}

}  // namespace

void replace_file(const fs::path& source, const fs::path& target, const std::optional<std::string>& expected_sha256) {
    const fs::path from_path = fs::absolute(source);
    const fs::path to_path = fs::absolute(target);
    const std::string from_name = checked_name(from_path);
    const std::string to_name = checked_name(to_path);
    const PinnedDirectory from(from_path.parent_path());
    const PinnedDirectory to(to_path.parent_path());
    replace_in(from, from_name, to, to_name, expected_sha256);
}

void atomic_copy(const fs::path& source, const fs::path& target, const std::optional<std::string>& expected_sha256) {
    const fs::path from_path = fs::absolute(source);
    const fs::path to_path = fs::absolute(target);
    const PinnedDirectory from(from_path.parent_path());
    const PinnedDirectory to(to_path.parent_path(), true);
    const std::string from_name = checked_name(from_path);
    const std::string to_name = checked_name(to_path);

    FileHandle input = open_regular_file(from, from_name);
    StagedFile staged(to, COPY_PREFIX, TEMP_SUFFIX);
    FileSource reader(input.get(), utf8_of(from_path));
    Hasher hasher;
    copy_limited(reader, staged.sink(), MAX_FILE_BYTES, &hasher);
    staged.finish();
    input.reset();
    const std::string digest = hasher.hex_digest();
    if (expected_sha256 && *expected_sha256 != digest) throw IntegrityError("Backup hash mismatch");
    // Verified once more through the handle that renames it.
    staged.commit(to_name, digest);
}

bool is_copy_temporary(std::string_view name) {
    return is_staged_name(name, COPY_PREFIX, TEMP_SUFFIX);
}

bool is_json_temporary(std::string_view name, std::string_view target_name) {
    return is_staged_name(name, target_name, TEMP_SUFFIX);
}

void atomic_json(const fs::path& path, const Json& data) {
    // Rendered first: a value that cannot be written must not create a directory.
    const std::string text = to_file_text(data);
    const fs::path target = fs::absolute(path);
    const std::string name = checked_name(target);
    const PinnedDirectory directory(target.parent_path(), true);
    write_whole_file(directory, name, text, name, TEMP_SUFFIX);
}

}  // namespace korva::core
