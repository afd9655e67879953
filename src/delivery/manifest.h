#pragma once
// The modpack manifest: which release a world runs, as a list of files (file form) or one
// archive (archive form); its fetch with the fallback host and every validation rule.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/transport_options.h"

namespace korva::delivery {

inline constexpr std::array<std::int64_t, 2> MANIFEST_SCHEMA_VERSIONS = {1, 2};
inline constexpr std::array<std::string_view, 7> FILE_TYPES = {"mod",    "other",   "config",      "kubejs",
                                                               "shader", "library", "resourcepack"};
inline constexpr std::array<std::string_view, 3> FILE_MODES = {"required", "optional", "preserve"};
inline constexpr std::int64_t MAX_PACK_BYTES = std::int64_t{1024} * 1024 * 1024;
inline constexpr std::int64_t MANIFEST_MAX_BYTES = 1024 * 1024;
inline constexpr double MANIFEST_TIMEOUT_SECONDS = 15;
inline constexpr std::array<std::string_view, 3> SPECIAL_MEMBERS = {".vivuzuvi-pack.json", ".vivuzuvi-delete.txt",
                                                                    ".vivuzuvi-optional-mods.txt"};

struct PackFile {
    std::string id;
    std::string name;
    std::string version;
    std::string path;
    std::string url;
    std::int64_t size = 0;
    std::string sha256;
    bool required = true;
    std::string type = "other";
    std::string mode = "required";

    bool operator==(const PackFile&) const = default;
};

struct OptionalMod {
    std::string id;
    std::string name;
    std::string description;
    std::string category = "other";
    bool recommended = false;
    bool default_enabled = false;
    bool restart_required = true;
    std::string performance_impact;
    std::vector<std::string> dependencies;
    std::vector<std::string> conflicts;
    std::string minecraft_version;
    std::string loader;
    std::int64_t minimum_ram = 0;
    std::int64_t recommended_ram = 0;
    std::vector<std::string> files;

    bool operator==(const OptionalMod&) const = default;
};

struct PackRelease {
    std::string version;
    std::string url;
    std::string sha256;
    std::string changelog;
    std::string minecraft_server;
    std::string pack;
    std::string minecraft;
    std::string loader;
    std::string loader_version;
    std::string visibility = "public";
    bool maintenance = false;
    std::vector<PackFile> files;
    std::string display_name;
    std::string season_name;
    std::string description;
    std::string logo;
    std::string background;
    std::string minimum_launcher_version;
    std::vector<OptionalMod> optional_mods;

    bool is_archive() const { return files.empty(); }
    bool operator==(const PackRelease&) const = default;
};

// A JSON value as a truth value, the way the pack's producers have always meant it: false, 0,
// empty text, empty lists and objects and null are false.
bool pack_truthy(const core::Json& value);

// The hosts that modpack files may come from: the release-asset hosts, the primary service
// host and the public site host, plus the staging service host in a staging build.
std::set<std::string> trusted_download_hosts();

// The components of an archive member or managed path when it may be installed; nothing when
// it lies outside the managed roots and is not a special member. Throws ValueError
// "Опасный путь в архиве: <name>" for an absolute, drive-qualified, NUL, empty or ".." name.
std::optional<std::vector<std::string>> safe_member(std::string_view name);

// The manifest document of the bytes a manifest host answered: text in any encoding the
// detection accepts, then JSON. Throws ValueError for bytes that are neither.
core::Json manifest_document(std::string_view bytes);

// Validates a parsed manifest document fetched from `manifest_url` and builds the release;
// nothing when the document describes no release.
std::optional<PackRelease> parse_manifest(const core::Json& document, std::string_view manifest_url);

// Fetches and validates the manifest, falling back between the primary service host and the
// public site host when the first cannot be reached.
std::optional<PackRelease> fetch_manifest(std::string_view url, const core::TransportOptions& transport = {});

}  // namespace korva::delivery
