#pragma once
// The player's launcher settings: launcher.json in the app data directory, its migration to
// the current configuration version, its durable write and the recent-world rule.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace korva::app {

inline constexpr int CONFIG_VERSION = 2;
inline constexpr int RECENT_WORLDS_LIMIT = 8;

// The app data directory for the current platform and environment, computed afresh.
std::filesystem::path compute_app_data_dir();
// The app data directory, fixed the first time it is asked for (APP_DIR).
const std::filesystem::path& app_data_dir();
// app_data_dir()/launcher.json (CONFIG_FILE).
std::filesystem::path config_file();

// Reads a configuration file: a missing, unreadable or damaged file, or one whose top level is
// not an object, reads as an empty object. Writes nothing.
core::Json load_config(const std::filesystem::path& path);
core::Json load_config();

// Durable replacement of a JSON file: parents created, an exclusive "<name>.<random>.part"
// temporary in the same directory, flushed, synced and renamed over the target.
void atomic_write(const std::filesystem::path& path, const core::Json& payload);

// Brings the configuration file to CONFIG_VERSION (see config.cpp) and returns it.
core::Json migrate_private_config(const std::filesystem::path& path,
                                  const std::vector<std::string>& official_world_ids);

// Records a selection: world_id first in recentWorlds (other text items kept in order, cut to
// `limit`), and selectedWorld set. The caller saves.
void remember_world(core::Json& config, std::string_view world_id, int limit = RECENT_WORLDS_LIMIT);

}  // namespace korva::app
