/*
 * Converts instance records between their JSON documents and UserInstance values, and makes and
 * checks instance ids. Reading goes through a Reader that looks up each key, treats a missing or
 * null value as absent, and throws a ValueError naming the key when a present value has the wrong
 * kind. Mod entries get a stricter read that also rejects unknown keys. Writing emits every field
 * under a fixed key, with empty optional numbers as null. New ids are 16 random bytes turned into
 * text by core::uuid_text.
 */
#include "instances/instance_record.h"

#include <openssl/rand.h>

#include <algorithm>

#include "core/errors.h"
#include "core/uuid.h"

namespace korva::instances {

using core::Json;

namespace {

// Every read failure goes through here, so each message carries the same prefix followed by the
// offending key or path.
ValueError unreadable(std::string_view what) {
    return ValueError("Некорректная запись сборки: " + std::string(what));
}

// The fields of a mod entry, in their order; the first five are required.
constexpr std::array<std::string_view, 7> MOD_KEYS = {"project_id", "version_id", "name",       "filename",
                                                      "sha512",     "enabled",    "required_by"};

// Typed view over one JSON object: each getter treats a missing key and a null value alike, giving
// the fallback or an empty value, and rejects a present value of any other kind.
class Reader {
public:
    explicit Reader(const Json& object) : object_(object) {}

    // With `required` set, a missing or null key throws instead of giving an empty string; an
    // empty string present in the document is still accepted.
    std::string text(std::string_view key, bool required = false) const {
        const Json* value = core::member(object_, key);
        if (!value || value->is_null()) {
            if (required) throw unreadable(key);
            return {};
        }
        if (!value->is_string()) throw unreadable(key);
        return value->get<std::string>();
    }

    std::int64_t whole(std::string_view key, std::int64_t fallback) const {
        const Json* value = core::member(object_, key);
        if (!value || value->is_null()) return fallback;
        // Failures of core::whole_number are rethrown as record errors, so the message names the
        // key instead of the conversion.
        try {
            return core::whole_number(*value);
        } catch (const ValueError&) {
            throw unreadable(key);
        }
    }

    std::optional<std::int64_t> optional_whole(std::string_view key) const {
        const Json* value = core::member(object_, key);
        if (!value || value->is_null()) return std::nullopt;
        // The null check above is what yields nullopt; the 0 fallback passed to whole is never
        // used, since the key is known to be present here.
        return whole(key, 0);
    }

    std::optional<double> optional_number(std::string_view key) const {
        const Json* value = core::member(object_, key);
        if (!value || value->is_null()) return std::nullopt;
        if (!value->is_number()) throw unreadable(key);
        return value->get<double>();
    }

    bool flag(std::string_view key, bool fallback) const {
        const Json* value = core::member(object_, key);
        if (!value || value->is_null()) return fallback;
        if (!value->is_boolean()) throw unreadable(key);
        return value->get<bool>();
    }

    // A missing or null list gives an empty vector; a single non-string item rejects the whole
    // list.
    std::vector<std::string> texts(std::string_view key) const {
        const Json* value = core::member(object_, key);
        if (!value || value->is_null()) return {};
        if (!value->is_array()) throw unreadable(key);
        std::vector<std::string> out;
        for (const Json& item : *value) {
            if (!item.is_string()) throw unreadable(key);
            out.push_back(item.get<std::string>());
        }
        return out;
    }

private:
    // Reference to the object being read, so a Reader must not outlive it.
    const Json& object_;
};

// Rejects any key outside MOD_KEYS before reading, so a misspelled key fails as
// installed_mods.<key> instead of being dropped silently; enabled defaults to true and required_by
// to an empty list.
InstalledMod mod_from_json(const Json& entry) {
    if (!entry.is_object()) throw unreadable("installed_mods");
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (std::find(MOD_KEYS.begin(), MOD_KEYS.end(), it.key()) == MOD_KEYS.end())
            throw unreadable("installed_mods." + it.key());
    const Reader r(entry);
    InstalledMod mod;
    mod.project_id = r.text("project_id", true);
    mod.version_id = r.text("version_id", true);
    mod.name = r.text("name", true);
    mod.filename = r.text("filename", true);
    mod.sha512 = r.text("sha512", true);
    mod.enabled = r.flag("enabled", true);
    mod.required_by = r.texts("required_by");
    return mod;
}

// Writes all seven keys, enabled and required_by even at their defaults, so reading the result
// back gives an equal entry.
Json mod_json(const InstalledMod& mod) {
    Json entry = Json::object();
    entry["project_id"] = mod.project_id;
    entry["version_id"] = mod.version_id;
    entry["name"] = mod.name;
    entry["filename"] = mod.filename;
    entry["sha512"] = mod.sha512;
    entry["enabled"] = mod.enabled;
    entry["required_by"] = mod.required_by;
    return entry;
}

// An empty optional becomes JSON null, which the optional getters turn back into nullopt.
template <class T>
Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

UserInstance record_from_json(const Json& document, std::int64_t* stored_schema) {
    if (!document.is_object()) throw unreadable("не объект JSON");
    const Reader r(document);
    // The schema comes from schema_version, or from schemaVersion when that key is absent,
    // defaulting to 1. For example, a document with only schemaVersion 1 reads as schema 1, while
    // schema_version 3 is refused because 3 > SCHEMA_VERSION.
    const std::int64_t schema =
        document.contains("schema_version") ? r.whole("schema_version", 1) : r.whole("schemaVersion", 1);
    if (schema > SCHEMA_VERSION)
        throw ValueError("Схема сборки " + std::to_string(schema) + " новее поддерживаемой " +
                         std::to_string(SCHEMA_VERSION));
    if (stored_schema) *stored_schema = schema;

    UserInstance record;
    // Mods are looked up under installed_mods first and installedMods second; a null list counts
    // as no mods.
    const Json* mods = core::member(document, "installed_mods");
    if (!mods) mods = core::member(document, "installedMods");
    if (mods && !mods->is_null()) {
        if (!mods->is_array()) throw unreadable("installed_mods");
        for (const Json& entry : *mods) record.installed_mods.push_back(mod_from_json(entry));
    }
    // Only id, name, minecraft_version and loader are required; every other field falls back to an
    // empty value or the default given here.
    record.id = r.text("id", true);
    record.name = r.text("name", true);
    record.minecraft_version = r.text("minecraft_version", true);
    record.loader = r.text("loader", true);
    record.loader_version = r.text("loader_version");
    record.memory_mb = r.whole("memory_mb", DEFAULT_MEMORY_MB);
    record.min_memory_mb = r.whole("min_memory_mb", DEFAULT_MIN_MEMORY_MB);
    record.java_path = r.text("java_path");
    record.jvm_args = r.texts("jvm_args");
    record.created_at = r.text("created_at");
    record.updated_at = r.text("updated_at");
    record.icon = r.text("icon");
    // state and instance_type are read only when the key is present, so an absent key keeps the
    // struct defaults "ready" and "custom" instead of becoming an empty string.
    if (document.contains("state")) record.state = r.text("state");
    // The returned record always carries the current schema; the version it was read from survives
    // only through stored_schema.
    record.schema_version = SCHEMA_VERSION;
    record.java_major = r.whole("java_major", 0);
    record.install_path = r.text("install_path");
    record.banner = r.text("banner");
    if (document.contains("instance_type")) record.instance_type = r.text("instance_type");
    record.last_launch = r.text("last_launch");
    record.last_exit_code = r.optional_whole("last_exit_code");
    record.last_game_duration = r.optional_number("last_game_duration");
    record.last_test_launch = r.text("last_test_launch");
    record.last_test_exit_code = r.optional_whole("last_test_exit_code");
    record.last_test_duration = r.optional_number("last_test_duration");
    record.resolution_width = r.whole("resolution_width", 0);
    record.resolution_height = r.whole("resolution_height", 0);
    return record;
}

// Every field is written even when empty or at its default, so the document carries every key the
// reader knows; schema_version is written as the value holds it.
Json record_json(const UserInstance& r) {
    Json doc = Json::object();
    doc["id"] = r.id;
    doc["name"] = r.name;
    doc["minecraft_version"] = r.minecraft_version;
    doc["loader"] = r.loader;
    doc["loader_version"] = r.loader_version;
    doc["memory_mb"] = r.memory_mb;
    doc["min_memory_mb"] = r.min_memory_mb;
    doc["java_path"] = r.java_path;
    doc["jvm_args"] = r.jvm_args;
    doc["created_at"] = r.created_at;
    doc["updated_at"] = r.updated_at;
    doc["icon"] = r.icon;
    doc["state"] = r.state;
    Json mods = Json::array();
    for (const InstalledMod& mod : r.installed_mods) mods.push_back(mod_json(mod));
    doc["installed_mods"] = std::move(mods);
    doc["schema_version"] = r.schema_version;
    doc["java_major"] = r.java_major;
    doc["install_path"] = r.install_path;
    doc["banner"] = r.banner;
    doc["instance_type"] = r.instance_type;
    doc["last_launch"] = r.last_launch;
    doc["last_exit_code"] = nullable(r.last_exit_code);
    doc["last_game_duration"] = nullable(r.last_game_duration);
    doc["last_test_launch"] = r.last_test_launch;
    doc["last_test_exit_code"] = nullable(r.last_test_exit_code);
    doc["last_test_duration"] = nullable(r.last_test_duration);
    doc["resolution_width"] = r.resolution_width;
    doc["resolution_height"] = r.resolution_height;
    return doc;
}

void check_instance_id(std::string_view id) {
    // Checks length and alphabet only; for example, an id of the right length with an upper-case
    // hex digit fails, since only a to f are accepted.
    const bool valid = id.size() == 36 && std::all_of(id.begin(), id.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
                       });
    if (!valid) throw ValueError("Некорректный ID сборки");
}

std::string new_instance_id() {
    std::array<unsigned char, 16> bytes;
    // RAND_bytes returns 1 on success; any other result throws instead of using bytes that may not
    // have been filled.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw RuntimeError("Cannot make an instance id");
    return core::uuid_text(bytes, 4);
}

}  // namespace korva::instances
