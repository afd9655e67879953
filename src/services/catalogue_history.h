#pragma once
// What this machine remembers of the catalogues it accepted: the state file with the highest
// accepted sequence, and the cache file with the last accepted envelope, whole. Together they
// keep a catalogue from going back to an older one, or from changing under a sequence it already
// had.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/json.h"
#include "services/catalogue_envelope.h"

namespace korva::services {

// The sequence in the state file {"sequence": <integer>}; 0 when the file does not exist.
// A file that exists but cannot be read, is not JSON or holds no such integer throws
// ValueError "Catalogue state is unreadable": forgetting the floor would let an old catalogue in.
std::int64_t read_catalogue_state(const std::filesystem::path& state_file);

struct CatalogueHistory {
    // The larger of the state's sequence and the cached envelope's: a cache written just before
    // a crash lost the state file still counts.
    std::int64_t floor = 0;
    // The cached envelope's catalogue and sequence, when the cache holds an envelope that still
    // verifies (its validity window aside).
    std::optional<core::Json> cached_catalogue;
    std::int64_t cached_sequence = 0;
};

// Throws read_catalogue_state's error; a missing or refused cache adds nothing.
CatalogueHistory read_catalogue_history(const std::filesystem::path& state_file,
                                        const std::filesystem::path& cache_file, const TrustedCatalogueKeys& keys);

// Whether a verified catalogue may follow the history. Throws ValueError "Catalogue rollback is
// forbidden" for a sequence below the floor, and "Catalogue sequence was reused with other
// content" when the cache holds another catalogue under the same sequence. The same catalogue
// again is accepted.
void check_catalogue_progress(const CatalogueHistory& history, const core::Json& catalogue, std::int64_t sequence);

// Writes the envelope to the cache file, then the sequence to the state file, each with
// atomic_json (directories created as needed).
void record_catalogue(const std::filesystem::path& state_file, const std::filesystem::path& cache_file,
                      const core::Json& envelope, std::int64_t sequence);

}  // namespace korva::services
