#include "app/config.h"

#include <ctime>

#include "app/platform.h"
#include "core/environment.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/timestamp.h"

namespace korva::app {

namespace fs = std::filesystem;
using core::Json;

fs::path compute_app_data_dir() {
    fs::path home = core::env("HOME").value_or("");
#if defined(_WIN32)
    home = core::env("USERPROFILE").value_or(home.string());
    std::string appdata = core::env("APPDATA").value_or("");
    return (appdata.empty() ? home : fs::path(appdata)) / ".korva-launcher";
#elif defined(__APPLE__)
    return home / "Library" / "Application Support" / "KORVA Launcher";
#else
    return xdg_directory("XDG_DATA_HOME").value_or(home / ".local" / "share") / "korva-launcher";
#endif
}

const fs::path& app_data_dir() {
    static const fs::path dir = compute_app_data_dir();
    return dir;
}

fs::path config_file() {
    return app_data_dir() / "launcher.json";
}

namespace {

Json parse_config_text(const std::optional<std::string>& text) {
    if (!text) return Json::object();
    std::optional<Json> parsed = core::try_parse_json(*text);
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

std::string backup_stamp() {
    return core::utc_time_text(std::time(nullptr), "%Y%m%dT%H%M%SZ");
}

void add_platform_defaults(Json& config, const std::vector<std::string>& official_world_ids) {
    auto add = [&config](const char* key, Json value) {
        if (!config.contains(key)) config[key] = std::move(value);
    };
    Json pinned = Json::array();
    for (const std::string& id : official_world_ids)
        if (std::find(pinned.begin(), pinned.end(), id) == pinned.end()) pinned.push_back(id);
    add("pinnedWorlds", pinned);
    add("recentWorlds", Json::array());
    add("selectedWorld", official_world_ids.empty() ? std::string() : official_world_ids.front());
    add("videoMuted", true);
    add("videoBackgrounds", true);
    add("reducedMotion", false);
    add("creatorMode", false);
    add("backupRetention", 5);
    if (config.contains("developer") && !config["developer"].is_object()) config["developer"] = Json::object();
    add("developer", Json::object());
    if (!config["developer"].contains("showPerformanceOverlay")) config["developer"]["showPerformanceOverlay"] = false;
    add("launcherAfterLaunch", "keep_open");
    add("worldsFeedUrl", "");
}

}  // namespace

Json load_config(const fs::path& path) {
    try {
        return parse_config_text(core::read_file(path));
    } catch (const FileSystemError&) {
        return Json::object();
    }
}

Json load_config() {
    return load_config(config_file());
}

void atomic_write(const fs::path& path, const Json& payload) {
    core::write_file_atomically(path, core::to_file_text(payload), ".", ".part");
}

// Migration to CONFIG_VERSION:
//  1. read the file (missing or damaged: empty object; version 1);
//  2. refuse a version that is not a whole number or is newer than ours, writing nothing;
//  3. an older existing file is first copied byte for byte to
//     "<stem>.v<old>.<UTC stamp>.backup.json" (once per name);
//  4. absent platform keys get their defaults; present keys keep their values;
//  5. configVersion is set and the whole object is written atomically, even when unchanged.
// A file that exists but cannot be read is an error here, not an empty configuration: the
// backup could not hold its bytes, so replacing it would lose the player's settings.
Json migrate_private_config(const fs::path& path, const std::vector<std::string>& official_world_ids) {
    std::optional<std::string> text = core::read_file(path);
    Json config = parse_config_text(text);

    std::int64_t old_version = 1;
    if (const Json* stored = core::member(config, "configVersion")) {
        try {
            old_version = core::whole_number(*stored);
        } catch (const ValueError&) {
            throw ValueError("Неизвестная версия конфигурации: " + core::text_form(*stored));
        }
    }
    if (old_version > CONFIG_VERSION)
        throw ValueError("Конфигурация версии " + std::to_string(old_version) + " новее поддерживаемой " +
                         std::to_string(CONFIG_VERSION));

    if (old_version < CONFIG_VERSION && text) {
        fs::path backup = path.parent_path() / (path.stem().string() + ".v" + std::to_string(old_version) + "." +
                                                backup_stamp() + ".backup.json");
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(backup, ec))) core::write_file_atomically(backup, *text, ".", ".part");
    }

    add_platform_defaults(config, official_world_ids);
    config["configVersion"] = CONFIG_VERSION;
    atomic_write(path, config);
    return config;
}

void remember_world(Json& config, std::string_view world_id, int limit) {
    Json recent = Json::array();
    recent.push_back(std::string(world_id));
    if (const Json* stored = core::member(config, "recentWorlds"); stored && stored->is_array()) {
        for (const Json& item : *stored)
            if (item.is_string() && item.get_ref<const std::string&>() != world_id) recent.push_back(item);
    }
    if (limit >= 0 && recent.size() > static_cast<std::size_t>(limit))
        recent.erase(recent.begin() + limit, recent.end());
    config["recentWorlds"] = std::move(recent);
    config["selectedWorld"] = std::string(world_id);
}

}  // namespace korva::app
