#include "core/file_removal.h"

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

// Empties a pinned directory, level by level through pins, so an entry swapped for a link after
// the preflight is refused rather than followed. Entries get the same verdict checked_path
// would give them: the name rules, and no link.
void remove_contents(const PinnedDirectory& directory) {
    for (const std::string& name : directory.list()) {
        relative_parts(name);
        switch (directory.kind(name)) {
            case EntryKind::link:
                throw ValueError("Symlink/junction/reparse point is not allowed");
            case EntryKind::directory:
                remove_contents(directory.child(name));
                directory.remove_directory(name);
                break;
            case EntryKind::missing:
                break;
            default:
                directory.remove_file(name, true);
                break;
        }
    }
}

}  // namespace

void unlink_file(const fs::path& path, bool missing_ok) {
    const fs::path file = fs::absolute(path);
    const fs::path parent = file.parent_path();
    if (missing_ok && entry_kind(parent) == EntryKind::missing) return;
    const PinnedDirectory directory(parent);
    const std::string name = utf8_of(file.filename());
    checked_path(parent, name);
    if (!directory.remove_file(name, missing_ok)) return;
    directory.sync();
}

void remove_owned_tree(const fs::path& root, std::string_view relative) {
    const fs::path top = checked_tree(fs::absolute(root), relative);
    if (entry_kind(top) == EntryKind::missing) return;
    const PinnedDirectory parent(top.parent_path());
    const std::string name = utf8_of(top.filename());
    // A pinned directory cannot be deleted on Windows: the pin of the top ends before its removal.
    remove_contents(parent.child(name));
    parent.remove_directory(name);
    parent.sync();
}

}  // namespace korva::core
