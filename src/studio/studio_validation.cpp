// Validating a project for a client or server pack, and the report the studio page shows.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>

#include "app/java_requirements.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "instances/safe_files.h"
#include "studio/mod_metadata.h"
#include "studio/presentation_image.h"
#include "studio/project.h"
#include "studio/studio_service.h"

namespace korva::studio {

namespace fs = std::filesystem;
using core::Json;
using instances::InstalledMod;
using instances::UserInstance;

namespace {

// Threshold for a warning in validation_report, never an error: 256 × 1024 × 1024 = 268435456
// bytes. A video at or under this size gets no warning.
inline constexpr std::int64_t LARGE_VIDEO_BYTES = 256 * 1024 * 1024;
// Action text attached to every ERROR issue that validation_report builds from a problem of
// validate.
inline constexpr const char* ERROR_ACTION = "Открыть настройки или состав пакета";

// An empty text fails, so an empty version component such as the middle of "1..3" is rejected.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_suffix_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Three dot-separated numbers, optionally "-" or "+" and a suffix of letters, digits, "." and "-".
bool is_project_version(std::string_view version) {
    // The suffix begins at the first "-" or "+". For "1.2.3-rc.1+b" the rest is "rc.1+b", and
    // because "+" is not a suffix character the version fails.
    const std::size_t suffix = version.find_first_of("-+");
    const std::string_view core_part = version.substr(0, suffix);
    if (suffix != std::string_view::npos) {
        const std::string_view rest = version.substr(suffix + 1);
        if (rest.empty() || !std::all_of(rest.begin(), rest.end(), is_suffix_char)) return false;
    }
    int numbers = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = core_part.find('.', start);
        // For the last component dot is npos, and substr with length npos takes the rest. So
        // "1.2.3" yields "1", "2", "3" and passes, "1.2." ends in an empty component and fails,
        // and "1.2" counts only 2.
        if (!all_digits(core_part.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
        ++numbers;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return numbers == 3;
}

bool is_accent(std::string_view accent) {
    // Exactly "#" plus six hex digits of either case, so "#1a2B3c" passes and "#abc" fails.
    return accent.size() == 7 && accent[0] == '#' && std::all_of(accent.begin() + 1, accent.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

bool is_player_count(std::string_view text) {
    if (!all_digits(text)) return false;
    // Leading zeros are stripped first, so "000042" is checked as "42". "0" or "000" strips to
    // empty and is rejected, so zero players never passes.
    const std::string_view value = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    // The length check runs before stol, so stol never sees a number that could overflow. "100000"
    // passes and "100001" fails.
    return !value.empty() && value.size() <= 6 && std::stol(std::string(value)) <= 100000;
}

bool is_java_name(const fs::path& path) {
    // Only the file name is compared, ignoring case, so a path ending in "Java.EXE" passes.
    const std::string name = core::ascii_lower(core::utf8_of(path.filename()));
    return name == "java.exe" || name == "javaw.exe" || name == "java";
}

bool is_regular(const fs::path& path) {
    std::error_code error;
    // A missing or unreachable path yields false instead of throwing.
    return fs::is_regular_file(path, error);
}

// Items come out in the set's sorted order, with the separator only between them.
std::string joined(const std::set<std::string>& items, std::string_view separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

std::optional<std::string> presentation_problem(std::string_view key, const fs::path& path) {
    const std::string extension = lower_extension(core::utf8_of(path));
    const bool image = is_image_key(key);
    const auto& allowed = image ? std::span<const std::string_view>(IMAGE_EXTENSIONS)
                                : std::span<const std::string_view>(VIDEO_EXTENSIONS);
    // Any image key is known, and so is "video". Any other key fails, as does a wrong extension or
    // a path that is not a plain file.
    const bool known = image || key == "video";
    if (!known || std::find(allowed.begin(), allowed.end(), extension) == allowed.end() ||
        core::entry_kind(path) != core::EntryKind::file)
        return "Некорректный ресурс: " + std::string(key);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // The byte limit applies only when the size could be read. An image whose size is unreadable
    // still goes on to be decoded below.
    if (image && !error && size > static_cast<std::uintmax_t>(MAX_IMAGE_BYTES))
        return "Слишком большой ресурс: " + std::string(key);
    if (!image) {
        // A video only has to have a readable, non-zero size here; its size is merely warned about
        // in validation_report.
        if (error || size == 0) return std::string("Видео пустое или не читается");
        return std::nullopt;
    }
    const std::optional<QSize> dimensions = image_size(path);
    // Multiplying in 64 bits keeps width × height from overflowing int before it is compared with
    // MAX_IMAGE_PIXELS.
    if (!dimensions || dimensions->width() <= 0 || dimensions->height() <= 0 ||
        std::int64_t{dimensions->width()} * dimensions->height() > MAX_IMAGE_PIXELS)
        return "Изображение повреждено или слишком велико: " + std::string(key);
    return std::nullopt;
}

// The metadata of a mod's file where its record says it lies, or nothing when it is missing or
// cannot be read.
std::optional<ModMetadata> readable_metadata(const fs::path& directory, const InstalledMod& mod) {
    // Enabled mods are looked for under "mods/" and disabled ones under "disabled_mods/".
    const fs::path file = core::checked_path(directory, (mod.enabled ? "mods/" : "disabled_mods/") + mod.filename);
    if (core::entry_kind(file) != core::EntryKind::file) return std::nullopt;
    try {
        return mod_metadata(file);
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

std::string capitalised(std::string text) {
    // Only the first byte is changed, so "fabric" becomes "Fabric".
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

// Problems are collected as texts rather than thrown, so one call reports all of them. An
// exception still escapes from the capability check, from loading and from safe_files.
std::vector<std::string> StudioService::validate(std::string_view id, bool server) const {
    capabilities().require("can_validate_project");
    const Json project = load(id);
    const UserInstance instance = instances_.load(id);
    const fs::path directory = instances_.path_for(id);
    std::vector<std::string> problems;

    try {
        const int major = app::required_java(instance.minecraft_version);
        // A java_major of 0 skips the comparison. A ValueError from required_java becomes a
        // problem carrying its own message.
        if (instance.java_major != 0 && instance.java_major != major)
            problems.push_back("Для Minecraft " + instance.minecraft_version + " требуется Java " +
                               std::to_string(major));
    } catch (const ValueError& unjudged) {
        problems.emplace_back(unjudged.what());
    }
    const auto& loaders = instances::VALID_LOADERS;
    if (std::find(loaders.begin(), loaders.end(), instance.loader) == loaders.end())
        problems.emplace_back("Неизвестный загрузчик");
    const std::string version = core::string_or(project, "version");
    // Names and versions are judged after trimming, so a name of spaces counts as missing. An
    // empty version also fails the format check below, which adds a second problem.
    if (core::ascii_trim(core::string_or(project, "name")).empty() || core::ascii_trim(version).empty())
        problems.emplace_back("Название и версия обязательны");
    if (!is_project_version(version)) problems.emplace_back("Версия проекта должна иметь формат 1.2.3");
    const Json metadata = project.value("metadata", Json::object());
    const std::string accent = core::string_or(metadata, "accent");
    // An empty accent or player count is allowed; only a non-empty value is checked.
    if (!accent.empty() && !is_accent(accent)) problems.emplace_back("Акцент должен иметь формат #RRGGBB");
    const std::string players = core::string_or(metadata, "max_players");
    if (!players.empty() && !is_player_count(players)) problems.emplace_back("Некорректное число игроков");
    const Json presentation = project.value("presentation", Json::object());
    for (const auto& [key, value] : presentation.items()) {
        const std::string path = value.get<std::string>();
        // An empty path means the asset is not set and is skipped.
        if (path.empty()) continue;
        if (std::optional<std::string> problem = presentation_problem(key, presentation_file(directory, path)))
            problems.push_back(*problem);
    }
    // Every loader other than "vanilla" needs a loader version.
    if (instance.loader != "vanilla" && instance.loader_version.empty())
        problems.emplace_back("Не указана версия загрузчика");
    if (!instance.java_path.empty()) {
        const fs::path java = core::path_from_utf8(instance.java_path);
        // A Java path that is set must be an existing regular file named java, java.exe or
        // javaw.exe.
        if (!is_regular(java) || !is_java_name(java)) problems.emplace_back("Указанный Java executable не найден");
    }

    // Seeding with BASE_MOD_IDS makes a mod that claims a base id a duplicate. Ids accumulate in
    // install order, so the later mod claiming an id is the one reported.
    std::set<std::string> declared(BASE_MOD_IDS.begin(), BASE_MOD_IDS.end());
    std::set<std::string> seen_projects;
    std::vector<std::pair<std::string, std::set<std::string>>> requirements;
    bool nested = false;
    for (const InstalledMod& mod : instance.installed_mods) {
        // Disabled mods are skipped entirely, including the duplicate-project and side checks.
        if (!mod.enabled) continue;
        const fs::path file = core::checked_path(directory, "mods/" + mod.filename);
        const std::string side = side_of(project, mod.filename);
        // A missing file is reported whatever its side. A mod excluded from this pack is never
        // read, so its ids do not count as declared and its requirements are not checked.
        if (core::entry_kind(file) != core::EntryKind::file) {
            problems.push_back("Нет файла: " + mod.filename);
        } else if (!excluded_from_pack(side, server)) {
            try {
                const ModMetadata read = mod_metadata(file);
                std::set<std::string> duplicates;
                std::set_intersection(read.ids.begin(), read.ids.end(), declared.begin(), declared.end(),
                                      std::inserter(duplicates, duplicates.end()));
                if (!duplicates.empty()) problems.push_back("Дублирующийся mod ID: " + joined(duplicates, ", "));
                declared.insert(read.ids.begin(), read.ids.end());
                requirements.emplace_back(mod.filename, read.required);
                // One mod with nested contents turns off the dependency check below for the whole
                // pack.
                nested = nested || read.nested;
                // Only a mod that names exactly one loader is checked, so a mod listing both
                // "fabric" and "neoforge" passes in any pack.
                if (read.loaders == std::set<std::string>{"fabric"} && instance.loader != "fabric")
                    problems.push_back("Fabric-мод в другой сборке: " + mod.filename);
                if (read.loaders == std::set<std::string>{"neoforge"} && instance.loader != "neoforge")
                    problems.push_back("NeoForge-мод в другой сборке: " + mod.filename);
            } catch (const ValueError& failure) {
                problems.push_back("Повреждены метаданные " + mod.filename + ": " + failure.what());
            }
        }
        // Mods of unknown origin share no project id: two of them are not one project twice.
        if (!mod.project_id.empty() && !seen_projects.insert(mod.project_id).second)
            problems.push_back("Дубликат проекта: " + (mod.name.empty() ? mod.filename : mod.name));
        // For a server pack, every enabled mod whose side is "unknown" is flagged, even one whose
        // file is missing.
        if (server && side == "unknown") problems.push_back("Укажите сторону мода: " + mod.filename);
    }
    if (!nested) {
        // The check runs after every mod has been read, so a dependency declared by a later mod,
        // or a base id, satisfies an earlier one.
        for (const auto& [filename, required] : requirements) {
            std::set<std::string> missing;
            std::set_difference(required.begin(), required.end(), declared.begin(), declared.end(),
                                std::inserter(missing, missing.end()));
            if (!missing.empty()) problems.push_back(filename + " — отсутствуют зависимости: " + joined(missing, ", "));
        }
    }
    // The walk every export takes: a link anywhere in the pack folders fails here already.
    instances::safe_files(directory, PACK_DIRS);
    return problems;
}

std::vector<ValidationIssue> StudioService::validation_report(std::string_view id, bool server) const {
    // validate runs first and may throw. Project and instance are then loaded again for the extra
    // checks.
    const std::vector<std::string> problems = validate(id, server);
    const Json project = load(id);
    const UserInstance instance = instances_.load(id);
    const fs::path directory = instances_.path_for(id);
    std::vector<ValidationIssue> issues;
    for (const std::string& problem : problems) issues.push_back({"ERROR", problem, ERROR_ACTION});
    // The INFO line appears only when validate found no problem.
    if (problems.empty())
        issues.push_back({"INFO",
                          "Minecraft " + instance.minecraft_version + " · " + capitalised(instance.loader) +
                              " готов к тестовому запуску",
                          ""});
    // Unlike validate, this loop covers disabled mods too.
    for (const InstalledMod& mod : instance.installed_mods) {
        const std::optional<ModMetadata> metadata = readable_metadata(directory, mod);
        if (metadata && metadata->nested)
            issues.push_back(
                {"WARNING", mod.filename + ": вложенные зависимости не проверены полностью", "Открыть файл мода"});
        if (mod.project_id.empty())
            issues.push_back(
                {"WARNING", mod.filename + ": источник и лицензия неизвестны", "Проверить metadata перед review"});
    }
    const Json presentation = project.value("presentation", Json::object());
    const std::string video = core::string_or(presentation, "video");
    if (!video.empty()) {
        const fs::path path = presentation_file(directory, video);
        std::error_code error;
        if (core::entry_kind(path) == core::EntryKind::file) {
            const std::uintmax_t size = fs::file_size(path, error);
            // A size that cannot be read gives no warning.
            if (!error && size > static_cast<std::uintmax_t>(LARGE_VIDEO_BYTES)) {
                char megabytes[32];
                // The size is rounded to whole MiB, so 300 × 1024 × 1024 bytes shows "300". The
                // buffer of 32 bytes holds any such value.
                std::snprintf(megabytes, sizeof megabytes, "%.0f", static_cast<double>(size) / (1024.0 * 1024.0));
                issues.push_back({"WARNING", std::string("Видео презентации большое: ") + megabytes + " МБ",
                                  "Проверить размер и длительность"});
            }
        }
    }
    // Preferred width-to-height ratios: 1 for the icon and 16/9 ≈ 1.778 for banner and poster.
    for (const auto& [key, preferred] : {std::pair{"icon", 1.0}, {"banner", 16.0 / 9.0}, {"poster", 16.0 / 9.0}}) {
        const std::string value = core::string_or(presentation, key);
        if (value.empty()) continue;
        const fs::path path = presentation_file(directory, value);
        if (core::entry_kind(path) != core::EntryKind::file) continue;
        const std::optional<QSize> size = image_size(path);
        // Unreadable images are skipped here because validate already reports them as errors.
        if (!size || size->width() <= 0 || size->height() <= 0) continue;
        const double ratio = static_cast<double>(size->width()) / size->height();
        // The tolerance is 22% of the preferred ratio. The icon accepts 0.78 to 1.22, and 16/9
        // accepts about 1.387 to 2.169, so 1920×1080 passes while 1024×768 (1.333) is warned
        // about.
        if (std::abs(ratio - preferred) > 0.22 * preferred)
            issues.push_back({"WARNING",
                              std::string(key) + ": нестандартное соотношение сторон " + std::to_string(size->width()) +
                                  "×" + std::to_string(size->height()),
                              "Проверить preview"});
    }
    return issues;
}

}  // namespace korva::studio
