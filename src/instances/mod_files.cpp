/*
 * Finds and describes mod JARs on disk. jar_files lists one folder's ".jar" entries in
 * case-insensitive order and keeps only plain files that pass the path policy. sha512_of_file
 * hashes a file in blocks, and local_mod combines that digest with local_mod_record, which
 * jar_import calls directly with a digest taken during its copy.
 */
#include "instances/mod_files.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/path_policy.h"
#include "core/path_text.h"

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t HASH_BLOCK = 1024 * 1024;

bool ends_with_jar(const std::string& name) {
    // The length test excludes a file named just ".jar"; the match is case-sensitive, so "X.JAR"
    // is not listed.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".jar") == 0;
}

}  // namespace

std::vector<fs::path> jar_files(const fs::path& instance_dir, std::string_view folder) {
    const fs::path dir = core::checked_path(instance_dir, folder);
    std::vector<std::pair<std::string, std::string>> names;  // lower-cased, as found
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = core::utf8_of(it->path().filename());
        if (ends_with_jar(name)) names.emplace_back(core::ascii_lower(name), name);
    }
    // A missing folder reports no_such_file_or_directory and yields an empty list rather than an
    // error.
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw FileSystemError(ec.value(), "Не удалось прочитать папку " + core::utf8_of(dir));
    // Pairs sort by lower-cased name first, so "b.jar" and "A.jar" come out as A.jar, b.jar.
    std::sort(names.begin(), names.end());
    std::vector<fs::path> files;
    for (const auto& [lower, name] : names) {
        const fs::path file = core::checked_path(instance_dir, std::string(folder) + "/" + name);
        // symlink_status keeps links and folders named "*.jar" out of the result.
        if (fs::is_regular_file(fs::symlink_status(file, ec))) files.push_back(file);
    }
    return files;
}

std::string sha512_of_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw FileSystemError(errno, "Не удалось открыть " + core::utf8_of(file));
    core::Hasher hasher(core::Hasher::Algorithm::sha512);
    const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(HASH_BLOCK);
    // A short last read sets eof and ends the loop after its bytes are hashed; only bad() marks a
    // failed read.
    while (in) {
        in.read(block.get(), HASH_BLOCK);
        if (in.gcount() > 0) hasher.update(std::string_view(block.get(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) throw FileSystemError(EIO, "Не удалось прочитать " + core::utf8_of(file));
    return hasher.hex_digest();
}

InstalledMod local_mod(const fs::path& jar, bool enabled) {
    return local_mod_record(core::utf8_of(jar.filename()), sha512_of_file(jar), enabled);
}

InstalledMod local_mod_record(std::string_view filename, std::string_view sha512, bool enabled) {
    const std::string name(filename);
    InstalledMod mod;
    mod.sha512 = std::string(sha512);
    mod.project_id = "local:" + name;
    // A digest starting "0123456789abcdef" gives "local:0123456789abcdef".
    mod.version_id = "local:" + mod.sha512.substr(0, 16);
    mod.name = core::utf8_of(core::path_from_utf8(name).stem());
    mod.filename = name;
    mod.enabled = enabled;
    return mod;
}

}  // namespace korva::instances
