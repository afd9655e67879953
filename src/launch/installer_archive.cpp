/*
 * Reads the members of a ZIP opened once through libzip. read returns a member as text within a
 * bound, extract streams a member through a staged file while hashing it, and jar_main_class uses
 * read to parse a jar's manifest. Every lookup goes through locate, and error messages label each
 * member as "<archive>!<member>".
 */
#include "launch/installer_archive.h"

#include <algorithm>
#include <cctype>

#include "core/archive_limits.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::launch {

namespace fs = std::filesystem;

namespace {

// The manifest is held whole in memory, so it is capped at 1 MiB.
constexpr std::int64_t MAX_MANIFEST_BYTES = 1024 * 1024;

std::string without_line_end(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

}  // namespace

InstallerArchive::InstallerArchive(const fs::path& path) : name_(core::utf8_of(path.filename())) {
    archive_ = core::open_zip(path, name_);
    // The central directory is checked once, before any member is read or extracted.
    core::validate_archive(archive_.get());
}

std::optional<zip_uint64_t> InstallerArchive::locate(std::string_view member) const {
    // Flags 0 asks libzip for an exact, case-sensitive name match. A negative index means there is
    // no such member.
    zip_int64_t index = zip_name_locate(archive_.get(), std::string(member).c_str(), 0);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
}

bool InstallerArchive::contains(std::string_view member) const {
    return locate(member).has_value();
}

std::string InstallerArchive::read(std::string_view member, std::int64_t limit) const {
    std::optional<zip_uint64_t> index = locate(member);
    if (!index) throw NotFoundError("Archive member is missing: " + std::string(member));
    core::ZipMemberSource source(archive_.get(), *index, name_ + "!" + std::string(member));
    return core::read_limited(source, limit);
}

std::string InstallerArchive::extract(std::string_view member, const fs::path& root, const std::string& relative,
                                      const std::string& expected_sha1) const {
    std::optional<zip_uint64_t> index = locate(member);
    if (!index) throw NotFoundError("Archive member is missing: " + std::string(member));
    zip_stat_t stat;
    // The declared uncompressed size drives both the free-space check and the copy limit, so a
    // member with no size is refused before anything is written.
    if (zip_stat_index(archive_.get(), *index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        core::archive_unreadable(name_);
    fs::path target = core::checked_path(root, relative);
    core::PinnedDirectory directory(target.parent_path(), true);
    core::ensure_space(target.parent_path(), static_cast<std::int64_t>(stat.size));
    core::StagedFile staged(directory, ".extract-", ".tmp");
    core::ZipMemberSource source(archive_.get(), *index, name_ + "!" + std::string(member));
    core::Hasher sha1(core::Hasher::Algorithm::sha1);
    core::copy_limited(source, staged.sink(), static_cast<std::int64_t>(stat.size), &sha1);
    std::string digest = sha1.hex_digest();
    // On a mismatch the exception leaves before finish and commit, so the staged file never takes
    // the target name. An empty expected digest skips the check, and the digest is returned either
    // way.
    if (!expected_sha1.empty() && digest != expected_sha1) throw IntegrityError("SHA-1 mismatch: " + relative);
    staged.finish();
    staged.commit(core::utf8_of(target.filename()), std::nullopt);
    return digest;
}

std::string jar_main_class(const fs::path& jar) {
    const std::string manifest = InstallerArchive(jar).read("META-INF/MANIFEST.MF", MAX_MANIFEST_BYTES);
    // Lines are wrapped at 72 bytes; a line that starts with a space continues the one before.
    std::string value;
    bool in_main_class = false;
    std::size_t start = 0;
    while (start < manifest.size()) {
        std::size_t end = manifest.find('\n', start);
        // Each piece keeps its newline, which without_line_end strips along with any carriage
        // return, so CRLF and LF manifests read the same.
        std::string line = without_line_end(manifest.substr(start, end == std::string::npos ? end : end - start + 1));
        start = end == std::string::npos ? manifest.size() : end + 1;
        if (in_main_class && !line.empty() && line.front() == ' ') {
            value += line.substr(1);
            continue;
        }
        // The first line that is not a continuation ends the value, so only the first Main-Class
        // header counts.
        if (in_main_class) break;
        if (line.rfind("Main-Class:", 0) == 0) {
            in_main_class = true;
            // 11 is the length of "Main-Class:". An all-space value is cleared by erase and then
            // fails as no main class. For example, "Main-Class: net.a.Ma" followed by " in" gives
            // "net.a.Main".
            value = line.substr(11);
            value.erase(0, value.find_first_not_of(' '));
        }
    }
    if (value.empty()) throw ValueError("Jar names no main class: " + core::utf8_of(jar.filename()));
    // It becomes an argument of java: a class name, never something java would take as an option.
    bool class_name = value.front() != '-' && value.front() != '.' &&
                      std::all_of(value.begin(), value.end(),
                                  [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '$'; });
    if (!class_name) throw ValueError("Invalid main class in " + core::utf8_of(jar.filename()) + ": " + value);
    return value;
}

}  // namespace korva::launch
