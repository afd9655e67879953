/*
 * Builds the map from key id to hex public key for the catalogue signing keys the launcher
 * accepts. read_trusted_catalogue_keys parses a keys file through read_catalogue_cache and refuses
 * the whole file at its first bad entry. trusted_catalogue_keys adds an optional development key
 * on top. The no-argument overload supplies the packaged asset and the app's development key.
 */
#include "services/trusted_catalogue_keys.h"

#include <algorithm>
#include <string>

#include "app/resources.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/json.h"
#include "services/world_catalogue.h"

namespace korva::services {

namespace fs = std::filesystem;

namespace {

// Each refusal names the file, so the error points at the file to repair.
[[noreturn]] void refuse(const fs::path& file, const std::string& problem) {
    throw ValueError("Catalogue keys file " + file.string() + ": " + problem);
}

}  // namespace

TrustedCatalogueKeys read_trusted_catalogue_keys(const fs::path& file) {
    const std::optional<core::Json> document = read_catalogue_cache(file);
    if (!document) refuse(file, "missing, unreadable or not JSON");
    const core::Json* keys = core::member(*document, "keys");
    if (!keys || !keys->is_object()) refuse(file, "not {\"keys\": {...}}");
    TrustedCatalogueKeys trusted;
    for (const auto& [id, key] : keys->items()) {
        if (id.empty()) refuse(file, "a key without an id");
        // ED25519_KEY_BYTES is a byte count, and the message's 64 digits are two hex digits for
        // each of the 32 key bytes.
        if (!key.is_string() || !core::is_lower_hex(key.get<std::string>(), core::ED25519_KEY_BYTES))
            refuse(file, "key \"" + id + "\" is not 64 lower-case hexadecimal digits");
        trusted[id] = key.get<std::string>();
    }
    return trusted;
}

TrustedCatalogueKeys trusted_catalogue_keys(const fs::path& packaged_file,
                                            const std::optional<app::DevelopmentCatalogueKey>& development_key) {
    TrustedCatalogueKeys trusted = read_trusted_catalogue_keys(packaged_file);
    // emplace leaves an existing entry untouched and returns false in .second. A development key
    // whose id is already packaged is therefore refused, rather than quietly replacing the
    // packaged key or being dropped.
    if (development_key && !trusted.emplace(development_key->key_id, development_key->public_key).second)
        throw ValueError("The development catalogue key reuses the packaged key id " + development_key->key_id);
    return trusted;
}

TrustedCatalogueKeys trusted_catalogue_keys() {
    return trusted_catalogue_keys(app::resource(CATALOGUE_KEYS_ASSET), app::development_catalogue_key());
}

}  // namespace korva::services
