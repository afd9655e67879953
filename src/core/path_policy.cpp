#include "core/path_policy.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#endif

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/case_folding.h"
#include "core/errors.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/relative_path.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* LINK_REFUSED = "Symlink/junction/reparse point is not allowed";

// True when the level exists; throws when it is a link.
bool check_level(const fs::path& level) {
    EntryKind kind = entry_kind(level);
    if (kind == EntryKind::link) throw ValueError(LINK_REFUSED);
    return kind != EntryKind::missing;
}

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(path, ec);
    if (ec) throw FileSystemError(ec.value(), "Cannot resolve " + utf8_of(path) + ": " + ec.message());
    return result;
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
    auto outer_it = outer.begin();
    for (auto inner_it = inner.begin(); outer_it != outer.end(); ++outer_it, ++inner_it) {
        if (outer_it->empty() && std::next(outer_it) == outer.end()) return true;  // trailing separator
        if (inner_it == inner.end() || *inner_it != *outer_it) return false;
    }
    return true;
}

std::vector<std::string> entry_names(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(utf8_of(it->path().filename()));
    if (ec) throw FileSystemError(ec.value(), "Cannot list " + utf8_of(directory) + ": " + ec.message());
    return names;
}

#ifdef _WIN32

void check_windows_root(const fs::path& base) {
    const std::wstring drive = base.root_name().wstring();
    const bool plain_drive = drive.size() == 2 && drive[1] == L':' &&
                             ((drive[0] >= L'A' && drive[0] <= L'Z') || (drive[0] >= L'a' && drive[0] <= L'z'));
    if (!plain_drive || !base.has_root_directory()) throw ValueError("UNC/network/device paths are not supported");
    if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_REMOTE)
        throw ValueError("Mapped network drives are not supported");
    // The root's own directory names obey the rules of a relative path: a root with a
    // directory named aux in it would address a device, not a folder.
    std::string below;
    for (const fs::path& name : base.relative_path()) {
        if (name.empty()) continue;
        if (!below.empty()) below += '/';
        below += utf8_of(name);
    }
    if (!below.empty()) relative_parts(below);
}

#endif

}  // namespace

#ifdef _WIN32

std::wstring extended_length(const fs::path& absolute) {
    std::wstring text = absolute.wstring();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.starts_with(L"\\\\?\\")) return text;
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

EntryKind entry_kind(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(extended_length(fs::absolute(path)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return EntryKind::missing;
        throw os_error(static_cast<int>(code), "Cannot inspect " + utf8_of(path));
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::file;
}

#else

EntryKind entry_kind(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A missing level, or a level below a plain file, does not exist.
        if (errno == ENOENT || errno == ENOTDIR) return EntryKind::missing;
        throw last_os_error("Cannot inspect " + path.string());
    }
    if (S_ISLNK(info.st_mode)) return EntryKind::link;
    if (S_ISDIR(info.st_mode)) return EntryKind::directory;
    if (S_ISREG(info.st_mode)) return EntryKind::file;
    return EntryKind::other;
}

#endif

namespace {

// checked_path for any number of paths below one root. The root's own levels are checked and
// resolved once, and each directory level below it once however many paths pass through it;
// only the last component of each path is looked at every time (it is what callers create and
// delete). Containment is tested on the resolved parent directory, which is resolved once per
// directory: below a parent, a last component that is not a link resolves to itself.
class PathChecker {
public:
    explicit PathChecker(const fs::path& root) : base_(fs::absolute(root)) {
#ifdef _WIN32
        check_windows_root(base_);
#endif
        // Every level from the top of the file system down: a link anywhere above the root
        // would let whoever controls it redirect the whole tree. Below a missing level nothing
        // exists.
        fs::path level = base_.root_path();
        base_exists_ = check_level(level);
        for (const fs::path& name : base_.relative_path()) {
            if (name.empty()) continue;
            level /= name;
            if (base_exists_) base_exists_ = check_level(level);
        }
        resolved_base_ = resolved(base_);
    }

    fs::path check(std::string_view relative) {
        const std::vector<std::string> parts = relative_parts(relative);
        fs::path parent = base_;
        std::string prefix;
        bool exists = base_exists_;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            parent /= path_from_utf8(parts[i]);
            prefix += parts[i] + '/';
            const auto [level, added] = levels_.try_emplace(prefix, false);
            if (added && exists) level->second = check_level(parent);
            exists = level->second;
        }
        const fs::path name = path_from_utf8(parts.back());
        const fs::path joined = parent / name;
        if (exists) check_level(joined);
        const auto [directory, added] = resolved_directories_.try_emplace(prefix);
        if (added) directory->second = resolved(parent);
        if (!lies_within(directory->second / name, resolved_base_)) throw ValueError("Path escapes its root");
        return joined;
    }

private:
    fs::path base_;
    fs::path resolved_base_;
    bool base_exists_ = false;
    // Keyed by the relative directory with a trailing "/": whether it exists (and is no link).
    std::unordered_map<std::string, bool> levels_;
    std::unordered_map<std::string, fs::path> resolved_directories_;
};

}  // namespace

fs::path checked_path(const fs::path& root, std::string_view relative) {
    relative_parts(relative);  // a bad relative path is refused before the root is looked at
    return PathChecker(root).check(relative);
}

void validate_paths(const fs::path& root, std::span<const std::string> paths,
                    const std::set<std::string>& allowed_roots) {
    std::optional<PathChecker> checker;
    std::unordered_set<std::string> folded;
    for (const std::string& path : paths) {
        const std::vector<std::string> parts = relative_parts(path);
        if (!allowed_roots.contains(parts.front())) throw ValueError("Path is outside managed roots");
        if (!folded.insert(case_fold(path)).second) throw ValueError("Case-insensitive duplicate path");
        // Made at the first path, so an empty list checks nothing, as before.
        if (!checker) checker.emplace(root);
        checker->check(path);
    }
}

fs::path checked_tree(const fs::path& root, std::string_view relative) {
    const fs::path top = checked_path(root, relative);
    if (entry_kind(top) != EntryKind::directory) return top;
    // Each directory on the stack has passed the whole check already, so an entry below it needs
    // only its own name and its own kind looked at: the same verdict as checked_path(root, ...)
    // without walking every level again for every entry.
    std::vector<fs::path> pending{top};
    while (!pending.empty()) {
        const fs::path directory = std::move(pending.back());
        pending.pop_back();
        for (const std::string& name : entry_names(directory)) {
            relative_parts(name);
            fs::path entry = directory / path_from_utf8(name);
            const EntryKind kind = entry_kind(entry);
            if (kind == EntryKind::link) throw ValueError(LINK_REFUSED);
            if (kind == EntryKind::directory) pending.push_back(std::move(entry));
        }
    }
    return top;
}

}  // namespace korva::core
