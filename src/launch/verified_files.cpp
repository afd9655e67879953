#include "launch/verified_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/hasher.h"
#include "core/json.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::launch {

namespace fs = std::filesystem;
using core::Json;

namespace {

constexpr int RECORD_FORMAT = 3;

fs::path record_path(const fs::path& game_dir) {
    return game_dir / core::path_from_utf8(VERIFIED_FILES_RECORD);
}

}  // namespace

std::string file_sha1(const fs::path& root, const std::string& relative) {
    fs::path path = core::checked_path(root, relative);
    core::PinnedDirectory directory(path.parent_path());
    core::FileHandle file = core::open_regular_file(directory, core::utf8_of(path.filename()));
    core::FileSource source(file.get(), relative);
    core::Hasher hasher(core::Hasher::Algorithm::sha1);
    std::vector<char> buffer(256 * 1024);
    std::int64_t total = 0;
    while (std::size_t n = source.read_some(buffer.data(), buffer.size())) {
        total += static_cast<std::int64_t>(n);
        if (total > core::MAX_FILE_BYTES) throw ValueError("File exceeds byte limit");
        hasher.update(std::string_view(buffer.data(), n));
    }
    return hasher.hex_digest();
}

VerifiedFiles::VerifiedFiles(fs::path game_dir) : game_dir_(std::move(game_dir)) {
    std::optional<std::string> text;
    try {
        text = core::read_file(record_path(game_dir_));
    } catch (const FileSystemError&) {
        return;
    }
    // A plain array of rows: thousands of keyed members would cost an ordered object quadratic
    // time to read and write.
    std::optional<Json> record = text ? core::try_parse_json(*text) : std::nullopt;
    if (!record || !record->is_object() || record->value("format", 0) != RECORD_FORMAT) return;
    const Json* files = core::member(*record, "files");
    if (!files || !files->is_array()) return;
    files_.reserve(files->size());
    for (const Json& row : *files) {
        if (!row.is_array() || row.size() != 6 || !row[0].is_string() || !row[1].is_string() ||
            !row[2].is_number_integer() || !row[3].is_number_integer() || !row[4].is_number_integer() ||
            !row[5].is_number_unsigned())
            continue;
        files_[row[0].get<std::string>()] =
            Identity{row[1].get<std::string>(), row[2].get<std::int64_t>(), row[3].get<std::int64_t>(),
                     row[4].get<std::int64_t>(), row[5].get<std::uint64_t>()};
    }
}

bool VerifiedFiles::identify(const std::string& relative, Identity& identity) const {
    // A plain lstat: this runs for every file of every launch. Anything that is not a regular
    // file (a link among them) never matches a record and takes the careful path instead.
    fs::path path = game_dir_ / core::path_from_utf8(relative);
#ifdef _WIN32
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    identity.size = static_cast<std::int64_t>(fs::file_size(path, error));
    if (error) return false;
    identity.mtime_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(path, error).time_since_epoch())
            .count();
    identity.ctime_ns = 0;
    identity.inode = 0;
    return !error;
#else
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.size = info.st_size;
    identity.mtime_ns = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    identity.ctime_ns = std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
    identity.inode = info.st_ino;
    return true;
#endif
}

std::optional<std::string> VerifiedFiles::recorded_tag(const std::string& relative) const {
    Identity now;
    if (!identify(relative, now)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto found = files_.find(relative);
    if (found == files_.end() || !found->second.same_file(now)) return std::nullopt;
    return found->second.tag;
}

bool VerifiedFiles::recorded(const std::string& relative, std::string_view tag) const {
    std::optional<std::string> found = recorded_tag(relative);
    return found && *found == tag;
}

bool VerifiedFiles::verify(const std::string& relative, const std::string& sha1, std::int64_t size) {
    if (recorded(relative, sha1)) return true;
    Identity now;
    if (!identify(relative, now) || (size >= 0 && now.size != size)) return false;
    if (file_sha1(game_dir_, relative) != sha1) return false;
    remember(relative, sha1);
    return true;
}

void VerifiedFiles::remember(const std::string& relative, std::string_view tag) {
    Identity now;
    bool present = identify(relative, now);
    std::lock_guard lock(mutex_);
    if (!present) {
        changed_ = files_.erase(relative) > 0 || changed_;
        return;
    }
    now.tag = std::string(tag);
    Identity& entry = files_[relative];
    if (entry.tag == now.tag && entry.same_file(now)) return;
    entry = now;
    changed_ = true;
}

void VerifiedFiles::save() {
    std::lock_guard lock(mutex_);
    if (!changed_) return;
    Json files = Json::array();
    std::vector<const std::string*> names;
    names.reserve(files_.size());
    for (const auto& [relative, identity] : files_) names.push_back(&relative);
    std::sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return *a < *b; });
    for (const std::string* relative : names) {
        const Identity& identity = files_.at(*relative);
        files.push_back(Json::array(
            {*relative, identity.tag, identity.size, identity.mtime_ns, identity.ctime_ns, identity.inode}));
    }
    core::atomic_json(record_path(game_dir_), Json{{"format", RECORD_FORMAT}, {"files", std::move(files)}});
    changed_ = false;
}

}  // namespace korva::launch
