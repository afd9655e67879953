#pragma once
// The sources of the world catalogue. Each gives the worlds it has already checked; what a world
// entry is depends on the caller (the platform window lists built-in world views, the
// control-plane client JSON entries), so the sources are templates on the entry type. Further
// sources (a signed remote one, a chain that falls back from one source to the next) derive from
// the same base.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/json.h"

namespace korva::services {

// The most a catalogue cache file may hold; a larger one is treated as damaged.
inline constexpr std::int64_t MAX_CATALOGUE_CACHE_BYTES = std::int64_t{8} * 1024 * 1024;

// The JSON in a cache file, or nothing when it is missing, unreadable, larger than
// MAX_CATALOGUE_CACHE_BYTES, not UTF-8 or not JSON. Never throws for what is in the file.
std::optional<core::Json> read_catalogue_cache(const std::filesystem::path& path);

template <class World>
class WorldCatalogueRepository {
public:
    virtual ~WorldCatalogueRepository() = default;

    // The source's worlds, already validated. The base has no source: throws RuntimeError
    // "Catalogue source is not implemented".
    virtual std::vector<World> list_worlds() { throw RuntimeError("Catalogue source is not implemented"); }
};

// The worlds the launcher was built with; each call returns a fresh copy.
template <class World>
class BundledCatalogueRepository : public WorldCatalogueRepository<World> {
public:
    explicit BundledCatalogueRepository(std::vector<World> worlds) : worlds_(std::move(worlds)) {}

    std::vector<World> list_worlds() override { return worlds_; }

private:
    std::vector<World> worlds_;
};

// The worlds of the last catalogue this machine saw, kept in a cache file. The validator turns
// the file's JSON into worlds, in the order of the catalogue's own mapping of them, or throws;
// a missing, damaged or refused cache gives no worlds rather than an error, since the built-in
// catalogue still stands.
template <class World>
class CachedCatalogueRepository : public WorldCatalogueRepository<World> {
public:
    using Validator = std::function<std::vector<World>(const core::Json&)>;

    CachedCatalogueRepository(std::filesystem::path cache_file, Validator validator)
        : cache_file_(std::move(cache_file)), validator_(std::move(validator)) {}

    std::vector<World> list_worlds() override {
        try {
            const std::optional<core::Json> cached = read_catalogue_cache(cache_file_);
            if (cached) return validator_(*cached);
        } catch (const std::exception&) {
            // A validator's refusal means the cache is stale or damaged: as good as none.
        }
        return {};
    }

private:
    std::filesystem::path cache_file_;
    Validator validator_;
};

}  // namespace korva::services
