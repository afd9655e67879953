/*
 * Reads and writes the registry and hidden-id files under a store root. Reads go through
 * read_object, which turns a read or parse failure into null so callers fall back to empty
 * collections; writes build the whole document and hand it to core::atomic_json.
 */
#include "instances/registry.h"

#include "core/atomic_files.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/path_text.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

namespace {

// The document of a store file, or null when it is missing, unreadable or no JSON object.
Json read_object(const fs::path& path) {
    std::optional<std::string> text;
    try {
        text = core::read_file(path);
    } catch (const std::exception&) {
        // A read error counts the same as a missing file, so a damaged store file does not stop
        // the library from loading.
        return nullptr;
    }
    if (!text) return nullptr;
    std::optional<Json> document = core::try_parse_json(*text);
    if (!document || !document->is_object()) return nullptr;
    return *document;
}

}  // namespace

Registry read_registry(const fs::path& root) {
    Registry registry;
    const Json document = read_object(root / REGISTRY_FILE);
    const Json* instances = document.is_object() ? core::member(document, "instances") : nullptr;
    if (!instances || !instances->is_object()) return registry;
    for (auto it = instances->begin(); it != instances->end(); ++it)
        if (it.value().is_string()) registry.emplace(it.key(), core::path_from_utf8(it.value().get<std::string>()));
    return registry;
}

void write_registry(const fs::path& root, const Registry& registry) {
    Json instances = Json::object();
    for (const auto& [id, folder] : registry) instances[id] = core::utf8_of(folder);
    // The written document carries "version": 1 beside the map; read_registry does not look at
    // that field.
    core::atomic_json(root / REGISTRY_FILE, Json{{"version", 1}, {"instances", std::move(instances)}});
}

std::set<std::string> read_hidden(const fs::path& root) {
    std::set<std::string> ids;
    const Json document = read_object(root / HIDDEN_FILE);
    const Json* list = document.is_object() ? core::member(document, "ids") : nullptr;
    if (!list || !list->is_array()) return ids;
    for (const Json& id : *list)
        if (id.is_string()) ids.insert(id.get<std::string>());
    return ids;
}

void write_hidden(const fs::path& root, const std::set<std::string>& ids) {
    // Written as a JSON array in sorted order, since a std::set iterates in order.
    core::atomic_json(root / HIDDEN_FILE, Json{{"ids", Json(ids)}});
}

}  // namespace korva::instances
