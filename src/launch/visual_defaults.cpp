#include "launch/visual_defaults.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/path_text.h"
#include "core/utf8.h"
#include "launch/game_files.h"

namespace korva::launch {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PACKS_KEY = "resourcePacks:";
// The game's settings file holds a few kilobytes; anything near this is not one.
constexpr std::int64_t OPTIONS_MAX_BYTES = 4 * 1024 * 1024;

// Lines as the game reads them back: "\n", "\r\n" and a lone "\r" all end a line, and a final
// line break adds no empty line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string pack_line(const core::Json& packs) {
    return std::string(PACKS_KEY) + packs.dump();
}

// The array of a first run: the game's own packs, and the world's default pack when it shipped.
std::string default_pack_line(const fs::path& game_dir) {
    core::Json packs = core::Json::array({"vanilla", "mod_resources"});
    const std::string pack_file = std::string(DEFAULT_RESOURCE_PACKS);
    if (is_game_file(game_dir / "resourcepacks" / core::path_from_utf8(pack_file)))
        packs.push_back("file/" + pack_file);
    return pack_line(packs);
}

bool is_legacy_addon(const core::Json& pack) {
    const std::string& id = pack.get_ref<const std::string&>();
    return std::any_of(LEGACY_ADDONS.begin(), LEGACY_ADDONS.end(),
                       [&](std::string_view addon) { return id == "file/" + std::string(addon); });
}

// The line without the legacy add-ons: the same line when none is on, nothing when the line is
// not a JSON array of texts (the player's file is then left as it is).
std::optional<std::string> without_legacy_addons(const std::string& line) {
    std::optional<core::Json> packs = core::try_parse_json(std::string_view(line).substr(PACKS_KEY.size()));
    if (!packs || !packs->is_array()) return std::nullopt;
    if (!std::all_of(packs->begin(), packs->end(), [](const core::Json& pack) { return pack.is_string(); }))
        return std::nullopt;
    const std::size_t before = packs->size();
    packs->erase(std::remove_if(packs->begin(), packs->end(), is_legacy_addon), packs->end());
    return packs->size() == before ? line : pack_line(*packs);
}

}  // namespace

void ensure_visual_defaults(const fs::path& game_dir, const LaunchLog& log) {
    const fs::path marker = game_dir / VISUAL_OPTIONS_MARKER;
    if (game_file_exists(marker)) return;
    const fs::path options = game_dir / OPTIONS_FILE;
    std::optional<std::string> text;
    try {
        text = read_game_file(options, OPTIONS_MAX_BYTES);
    } catch (const OversizedFileError& error) {
        write_log(log, std::string(error.what()) + "; visual defaults left unchanged");
        return;
    }
    if (text && !core::is_valid_utf8(*text)) {
        write_log(log, "options.txt is not UTF-8 text; visual defaults left unchanged");
        return;
    }
    const std::vector<std::string> read_lines = split_lines(text.value_or(std::string()));
    std::vector<std::string> lines = read_lines;
    const auto packs =
        std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with(PACKS_KEY); });
    if (packs == lines.end()) {
        lines.push_back(default_pack_line(game_dir));
    } else {
        std::optional<std::string> cleaned = without_legacy_addons(*packs);
        if (!cleaned) return;
        *packs = std::move(*cleaned);
    }
    if (lines != read_lines) {
        const fs::path backup = game_dir / OPTIONS_BACKUP;
        if (text && !game_file_exists(backup)) write_game_file(backup, *text);
        write_game_file(options, joined(lines));
    }
    write_game_file(marker, "");
}

}  // namespace korva::launch
