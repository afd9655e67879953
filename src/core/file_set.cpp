#include "core/file_set.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/case_folding.h"

namespace korva::core {

bool within_path_limits(std::string_view path) {
    if (path.size() > MAX_RELATIVE_PATH_BYTES) return false;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        if (slash - start > MAX_NAME_BYTES) return false;
        start = slash + 1;
    }
    return path.size() - start <= MAX_NAME_BYTES;
}

// The paths are compared case-folded, with "/" turned into the lowest byte: sorted so, a path is
// followed at once by its equals and then by the paths below it, so every clash shows between
// neighbours. Memory stays the size of the names, however deep they go.
std::optional<std::size_t> first_unwritable_path(std::span<const std::string> paths) {
    std::optional<std::size_t> first;
    const auto found = [&first](std::size_t index) { first = first ? std::min(*first, index) : index; };

    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!within_path_limits(paths[i])) found(i);
        std::string key = case_fold(paths[i]);
        std::replace(key.begin(), key.end(), '/', '\0');
        keys.push_back(std::move(key));
    }
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::string& above = keys[order[k - 1]];
        const std::string& here = keys[order[k]];
        const bool same = here == above;
        const bool below =
            here.size() > above.size() && here.compare(0, above.size(), above) == 0 && here[above.size()] == '\0';
        if (same || below) found(std::max(order[k - 1], order[k]));
    }
    return first;
}

}  // namespace korva::core
