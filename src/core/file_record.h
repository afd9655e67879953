#pragma once
// A record of files that were checked: what each one was found to be (its tag: a digest, or
// where it came from), and the size, modification and change times and inode it had then. The
// change time cannot be set back by hand, so a rewrite that keeps the old modification time
// still shows. A file whose identity still matches its record is not read again: thousands of
// checked files are answered with one stat each. Kept as one JSON file below the root.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korva::core {

// What a regular file looks like on disk; nothing for anything else, a link among them unless
// `follow_links` asks for the file it leads to. A file without an identity never matches a record.
struct FileIdentity {
    std::int64_t size = -1;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identify_file(const std::filesystem::path& path, bool follow_links = false);

class FileRecord {
public:
    // Reads the record at `record` (relative to `root`); a missing or damaged record starts
    // empty: every file is then checked once more, nothing is trusted on its word.
    FileRecord(std::filesystem::path root, std::string record);

    // The tag the file at `relative` was recorded with, when it is still that file.
    std::optional<std::string> recorded_tag(const std::string& relative) const;
    bool recorded(const std::string& relative, std::string_view tag) const;

    // Records the file as it is now under `tag`; forgets it when it is missing.
    void remember(const std::string& relative, std::string_view tag);
    // Forgets every file for which `keep` is false.
    void retain(const std::function<bool(const std::string&)>& keep);

    // Writes the record atomically when it changed.
    void save();

    const std::filesystem::path& root() const { return root_; }

private:
    struct Entry {
        std::string tag;
        FileIdentity identity;
    };

    std::filesystem::path root_;
    std::string record_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> files_;
    bool changed_ = false;
};

}  // namespace korva::core
