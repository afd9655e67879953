#pragma once
// The record of one of the player's own instances as instance.json keeps it: its game version,
// loader, launch settings, launch history and the mod files it knows. Reading is tolerant of the
// first schema (camel-case keys, fields that came later); writing always gives the current one,
// keys in field order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace korva::instances {

inline constexpr std::int64_t SCHEMA_VERSION = 2;

// Created in every new instance, in this order.
inline constexpr std::array<std::string_view, 10> INSTANCE_DIRS = {
    "mods",  "disabled_mods", "config", "resourcepacks",          "shaderpacks",
    "saves", "screenshots",   "logs",   ".korva/cache/downloads", ".korva/backups"};

inline constexpr std::array<std::string_view, 4> VALID_LOADERS = {"vanilla", "fabric", "neoforge", "forge"};

inline constexpr std::int64_t DEFAULT_MEMORY_MB = 4096;
inline constexpr std::int64_t DEFAULT_MIN_MEMORY_MB = 1024;
// The memory a record brought in from outside (a snapshot or an archive) may ask for.
inline constexpr std::int64_t MEMORY_MIN_MB = 1024;
inline constexpr std::int64_t MEMORY_MAX_MB = 32768;

// One mod file the record knows, in `mods` when enabled and in `disabled_mods` when not.
struct InstalledMod {
    std::string project_id;  // "local:<file name>" for a file that came from no catalogue
    std::string version_id;  // "local:<first 16 hex digits of the SHA-512>" for a local file
    std::string name;
    std::string filename;
    std::string sha512;
    bool enabled = true;
    std::vector<std::string> required_by;  // project ids that pulled this one in

    bool operator==(const InstalledMod&) const = default;
};

struct UserInstance {
    std::string id;
    std::string name;
    std::string minecraft_version;
    std::string loader;
    std::string loader_version;
    std::int64_t memory_mb = DEFAULT_MEMORY_MB;
    std::int64_t min_memory_mb = DEFAULT_MIN_MEMORY_MB;
    std::string java_path;
    std::vector<std::string> jvm_args;
    std::string created_at;
    std::string updated_at;
    std::string icon;
    std::string state = "ready";  // "importing" or "restoring" while an import or restore fills it
    std::vector<InstalledMod> installed_mods;
    std::int64_t schema_version = SCHEMA_VERSION;
    std::int64_t java_major = 0;
    std::string install_path;  // the folder at a custom location, written on every save
    std::string banner;
    std::string instance_type = "custom";
    std::string last_launch;
    std::optional<std::int64_t> last_exit_code;
    std::optional<double> last_game_duration;
    std::string last_test_launch;
    std::optional<std::int64_t> last_test_exit_code;
    std::optional<double> last_test_duration;
    std::int64_t resolution_width = 0;
    std::int64_t resolution_height = 0;

    bool operator==(const UserInstance&) const = default;
};

// Reads a record. `stored_schema` receives the schema version the document was written with.
// Throws ValueError "Схема сборки {n} новее поддерживаемой 2" for a newer document and
// "Некорректная запись сборки: {what}" for one that is no record: not an object, a required field
// missing, a field of the wrong kind, or a mod entry with a missing or unknown key.
UserInstance record_from_json(const core::Json& document, std::int64_t* stored_schema = nullptr);

// The document of a record: every field, in field order.
core::Json record_json(const UserInstance& instance);

// Throws ValueError "Некорректный ID сборки" unless `id` has the form of an instance id: 36
// characters, each a lower-case hexadecimal digit or a hyphen.
void check_instance_id(std::string_view id);

// A new instance id: a random version 4 UUID in lower case.
std::string new_instance_id();

}  // namespace korva::instances
