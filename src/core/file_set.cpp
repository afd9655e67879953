#include "core/file_set.h"

#include <set>

#include "core/case_folding.h"

namespace korva::core {

namespace {

// Every folder above `folded`, each without its trailing "/".
std::set<std::string> folders_of(const std::string& folded) {
    std::set<std::string> folders;
    for (std::size_t slash = folded.find('/'); slash != std::string::npos; slash = folded.find('/', slash + 1))
        folders.insert(folded.substr(0, slash));
    return folders;
}

}  // namespace

bool within_path_limits(std::string_view path) {
    if (path.size() > MAX_RELATIVE_PATH_BYTES) return false;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        if (slash - start > MAX_NAME_BYTES) return false;
        start = slash + 1;
    }
    return path.size() - start <= MAX_NAME_BYTES;
}

std::optional<std::size_t> first_unwritable_path(std::span<const std::string> paths) {
    std::set<std::string> files;    // folded
    std::set<std::string> folders;  // folded
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!within_path_limits(paths[i])) return i;
        const std::string folded = case_fold(paths[i]);
        if (folders.count(folded) || !files.insert(folded).second) return i;
        for (const std::string& folder : folders_of(folded)) {
            if (files.count(folder)) return i;
            folders.insert(folder);
        }
    }
    return std::nullopt;
}

}  // namespace korva::core
