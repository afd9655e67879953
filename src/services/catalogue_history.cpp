/*
 * Keeps accepted catalogues from going backwards across runs. read_catalogue_history joins the
 * state file's sequence with a cache that verifies again, check_catalogue_progress tests a new
 * verified catalogue against that history, and record_catalogue stores an accepted one.
 */
#include "services/catalogue_history.h"

#include <algorithm>
#include <system_error>

#include "core/atomic_files.h"
#include "core/canonical_json.h"
#include "core/errors.h"
#include "services/world_catalogue.h"

namespace korva::services {

namespace fs = std::filesystem;

std::int64_t read_catalogue_state(const fs::path& state_file) {
    std::error_code error;
    // symlink_status reports a dangling link as present, so it goes on to the read and fails there
    // instead of resetting the floor to 0.
    if (fs::symlink_status(state_file, error).type() == fs::file_type::not_found) return 0;
    const std::optional<core::Json> state = read_catalogue_cache(state_file);
    const std::optional<std::int64_t> sequence =
        state && state->is_object() ? catalogue_integer(core::member(*state, "sequence")) : std::nullopt;
    if (!sequence || *sequence < 0) throw ValueError("Catalogue state is unreadable");
    return *sequence;
}

CatalogueHistory read_catalogue_history(const fs::path& state_file, const fs::path& cache_file,
                                        const TrustedCatalogueKeys& keys) {
    CatalogueHistory history;
    history.floor = read_catalogue_state(state_file);
    if (const std::optional<core::Json> cached = read_catalogue_cache(cache_file)) {
        try {
            // Verified without `now`, so an expired cached catalogue still raises the floor.
            history.cached_sequence = verify_catalogue_envelope(*cached, keys, std::nullopt);
            history.cached_catalogue = cached->at("catalogue");
            // State 7 with a cache at 9 gives floor 9.
            history.floor = std::max(history.floor, history.cached_sequence);
        } catch (const ValueError&) {
            // A damaged or foreign cache proves nothing about what was accepted.
        }
    }
    return history;
}

void check_catalogue_progress(const CatalogueHistory& history, const core::Json& catalogue, std::int64_t sequence) {
    if (sequence < history.floor) throw ValueError("Catalogue rollback is forbidden");
    // The same sequence with identical canonical content passes, so fetching the same catalogue
    // again is not an error.
    if (history.cached_catalogue && sequence == history.cached_sequence &&
        core::canonical_json(*history.cached_catalogue) != core::canonical_json(catalogue))
        throw ValueError("Catalogue sequence was reused with other content");
}

void record_catalogue(const fs::path& state_file, const fs::path& cache_file, const core::Json& envelope,
                      std::int64_t sequence) {
    // The cache is written first: if the run stops before the state is written, the newer cache
    // still lifts the floor at the next read.
    core::atomic_json(cache_file, envelope);
    core::Json state = core::Json::object();
    state["sequence"] = sequence;
    core::atomic_json(state_file, state);
}

}  // namespace korva::services
