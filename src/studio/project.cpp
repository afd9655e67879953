/*
 * Builds, checks and queries creator project JSON. default_project fills every field from an
 * instance, and check_metadata rejects an object whose present fields have the wrong type. The
 * other helpers answer per-mod sides, pack exclusion, presentation file paths, image keys and
 * extensions. Keys that are absent pass the check, so a partial project is accepted.
 */
#include "studio/project.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/path_text.h"

namespace korva::studio {

using core::Json;

namespace {

bool is_channel(std::string_view channel) {
    return channel == "dev" || channel == "beta" || channel == "stable";
}

void require_object_if_present(const Json& project, std::string_view key, const char* message) {
    const Json* value = core::member(project, key);
    if (value && !value->is_object()) throw ValueError(message);
}

}  // namespace

Json default_project(const instances::UserInstance& instance) {
    return Json{{"name", instance.name},
                {"kind", "modpack"},
                {"version", "0.1.0"},
                {"channel", "dev"},
                {"description", ""},
                {"changelog", ""},
                {"presentation", Json{{"icon", instance.icon}, {"banner", instance.banner}}},
                {"mod_sides", Json::object()},
                {"baseline", Json::object()},
                {"status", "draft"}};
}

void check_metadata(const Json& project) {
    if (!project.is_object()) throw ValueError("Некорректные метаданные проекта");
    // Each of these five keys may be absent, but a present one must be a string; an empty string
    // passes.
    for (const char* key : {"name", "version", "kind", "description", "changelog"})
        if (const Json* value = core::member(project, key); value && !value->is_string())
            throw ValueError(std::string("Некорректное поле: ") + key);
    const Json* channel = core::member(project, "channel");
    // A present channel must be a string and one of dev, beta or stable; a missing channel passes.
    if (channel && (!channel->is_string() || !is_channel(channel->get<std::string>())))
        throw ValueError("Неизвестный канал");
    require_object_if_present(project, "mod_sides", "Некорректный список файлов");
    require_object_if_present(project, "baseline", "Некорректный список файлов");
    require_object_if_present(project, "presentation", "Некорректная презентация");
    if (const Json* metadata = core::member(project, "metadata")) {
        if (!metadata->is_object()) throw ValueError("Некорректные метаданные мира");
        for (const auto& [key, value] : metadata->items())
            if (!value.is_string()) throw ValueError("Некорректные метаданные мира");
    }
    // The object check on presentation has already run, so items() walks its members here. Every
    // value must be a string, including keys outside PRESENTATION_KEYS.
    if (const Json* presentation = core::member(project, "presentation"))
        for (const auto& [key, value] : presentation->items())
            if (!value.is_string()) throw ValueError("Некорректное поле презентации: " + key);
}

std::string side_of(const Json& project, std::string_view filename) {
    const Json* sides = core::member(project, "mod_sides");
    // A project with no mod_sides counts every file as unknown. A file missing from it also falls
    // back to unknown through string_or.
    if (!sides) return "unknown";
    return core::string_or(*sides, filename, "unknown");
}

bool excluded_from_pack(std::string_view side, bool server) {
    // A server pack drops client and optional-client mods, and a client pack drops only server
    // mods. Both and unknown therefore go into either pack.
    if (server) return side == "client" || side == "optional-client";
    return side == "server";
}

std::filesystem::path presentation_file(const std::filesystem::path& directory, std::string_view value) {
    const std::filesystem::path path = core::path_from_utf8(value);
    // Absolute values are kept as they are and relative ones are joined to directory.
    // lexically_normal folds dots without touching the disk: directory /i with art/../icon.png
    // gives /i/icon.png.
    return (path.is_absolute() ? path : directory / path).lexically_normal();
}

bool is_image_key(std::string_view key) {
    return key == "icon" || key == "banner" || key == "poster";
}

std::string lower_extension(std::string_view path) {
    // Only the last path component is searched, so in a.b/readme the dot in the folder name yields
    // no extension.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A name that only starts with a dot has no extension: .png gives an empty string, while
    // Icon.PNG gives .png.
    if (dot == std::string_view::npos || dot == 0) return {};
    return core::ascii_lower(name.substr(dot));
}

}  // namespace korva::studio
