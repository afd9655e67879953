#include "core/file_record.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/path_text.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

constexpr int RECORD_FORMAT = 3;

}  // namespace

std::optional<FileIdentity> identify_file(const fs::path& path, bool follow_links) {
    // A plain stat: this runs for every file of every launch.
    FileIdentity identity;
#ifdef _WIN32
    std::error_code error;
    fs::file_status status = follow_links ? fs::status(path, error) : fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    identity.size = static_cast<std::int64_t>(fs::file_size(path, error));
    if (error) return std::nullopt;
    identity.mtime_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(path, error).time_since_epoch())
            .count();
    if (error) return std::nullopt;
#else
    struct stat info {};
    if ((follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    identity.size = info.st_size;
    identity.mtime_ns = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    identity.ctime_ns = std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
    identity.inode = info.st_ino;
#endif
    return identity;
}

FileRecord::FileRecord(fs::path root, std::string record) : root_(std::move(root)), record_(std::move(record)) {
    std::optional<std::string> text;
    try {
        text = read_file(root_ / path_from_utf8(record_));
    } catch (const FileSystemError&) {
        return;
    }
    // A plain array of rows: thousands of keyed members would cost an ordered object quadratic
    // time to read and write.
    std::optional<Json> parsed = text ? try_parse_json(*text) : std::nullopt;
    if (!parsed || !parsed->is_object() || parsed->value("format", 0) != RECORD_FORMAT) return;
    const Json* files = member(*parsed, "files");
    if (!files || !files->is_array()) return;
    files_.reserve(files->size());
    for (const Json& row : *files) {
        if (!row.is_array() || row.size() != 6 || !row[0].is_string() || !row[1].is_string() ||
            !row[2].is_number_integer() || !row[3].is_number_integer() || !row[4].is_number_integer() ||
            !row[5].is_number_unsigned())
            continue;
        files_[row[0].get<std::string>()] =
            Entry{row[1].get<std::string>(), FileIdentity{row[2].get<std::int64_t>(), row[3].get<std::int64_t>(),
                                                          row[4].get<std::int64_t>(), row[5].get<std::uint64_t>()}};
    }
}

std::optional<std::string> FileRecord::recorded_tag(const std::string& relative) const {
    const std::optional<FileIdentity> now = identify_file(root_ / path_from_utf8(relative));
    if (!now) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto found = files_.find(relative);
    if (found == files_.end() || found->second.identity != *now) return std::nullopt;
    return found->second.tag;
}

bool FileRecord::recorded(const std::string& relative, std::string_view tag) const {
    std::optional<std::string> found = recorded_tag(relative);
    return found && *found == tag;
}

void FileRecord::remember(const std::string& relative, std::string_view tag) {
    const std::optional<FileIdentity> now = identify_file(root_ / path_from_utf8(relative));
    std::lock_guard lock(mutex_);
    if (!now) {
        changed_ = files_.erase(relative) > 0 || changed_;
        return;
    }
    Entry& entry = files_[relative];
    if (entry.tag == tag && entry.identity == *now) return;
    entry = Entry{std::string(tag), *now};
    changed_ = true;
}

void FileRecord::retain(const std::function<bool(const std::string&)>& keep) {
    std::lock_guard lock(mutex_);
    changed_ = std::erase_if(files_, [&](const auto& item) { return !keep(item.first); }) > 0 || changed_;
}

void FileRecord::save() {
    std::lock_guard lock(mutex_);
    if (!changed_) return;
    Json files = Json::array();
    std::vector<const std::string*> names;
    names.reserve(files_.size());
    for (const auto& [relative, entry] : files_) names.push_back(&relative);
    std::sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return *a < *b; });
    for (const std::string* relative : names) {
        const Entry& entry = files_.at(*relative);
        files.push_back(Json::array({*relative, entry.tag, entry.identity.size, entry.identity.mtime_ns,
                                     entry.identity.ctime_ns, entry.identity.inode}));
    }
    atomic_json(root_ / path_from_utf8(record_), Json{{"format", RECORD_FORMAT}, {"files", std::move(files)}});
    changed_ = false;
}

}  // namespace korva::core
