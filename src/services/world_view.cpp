/*
 * Builds and checks how a catalog world is presented. world_from_server fills a WorldView either
 * from a fixed identity table keyed by server id or with generic texts derived from the server
 * name. It always uses an image presentation and a theme passed through WorldTheme::validate.
 * WorldPresentation::validate and the two text helpers check records that may come with other
 * presentations.
 */
#include "services/world_view.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <map>

#include "core/ascii.h"
#include "core/errors.h"

namespace korva::services {
namespace {

// The built-in texts and accent colour for one world id.
struct Identity {
    const char* title;
    const char* short_name;
    const char* season;
    const char* description;
    const char* category;
    const char* accent;
};

const std::map<std::string, Identity, std::less<>>& identities() {
    // Built once, on the first call. The std::less<> comparator allows lookup by any string-like
    // key without building a std::string.
    static const std::map<std::string, Identity, std::less<>> table{
        {"main",
         {"RIVETHOLM", "RH", "SEASON II", "Индустриальный мир технологий, аэронатики и государств.", "TECH",
          "#48a9ff"}},
        {"building",
         {"STONEMER", "SM", "FOUNDERS", "Мир архитектуры, поселений и совместного строительства.", "ADVENTURE",
          "#d9ad67"}},
        {"mossglen",
         {"MOSSGLEN", "MG", "VANILLA+", "Тихий мир исследования, строительства и уютных приключений.", "VANILLA",
          "#71c58b"}},
        {"duskmoore",
         {"DUSKMOORE", "DM", "CHAPTER I", "Сюжетный RPG-мир древних земель и забытых легенд.", "RPG", "#bd8cff"}},
        {"tech",
         {"CINDERAX", "CX", "INDUSTRIAL", "Тяжёлая инженерная сборка для больших производств.", "TECH", "#73a6c9"}},
    };
    return table;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool is_hex_colour(std::string_view text) {
    // "#48a9ff" passes, while "#48a9f" and "48a9ff0" fail. isxdigit also accepts upper case, so
    // "#48A9FF" passes.
    return text.size() == 7 && text[0] == '#' &&
           std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

bool is_video_path(std::string_view url_or_path) {
    std::string_view path = url_or_path.substr(0, url_or_path.find_first_of("?#"));
    if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
        auto slash = path.find('/', scheme + 3);
        // A URL with nothing after the host leaves an empty path, which is never a video.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    std::string lowered = core::ascii_lower(std::string(path));
    return ends_with(lowered, ".mp4") || ends_with(lowered, ".webm");
}

WorldPresentation WorldPresentation::validate() const {
    // The type is compared in lower case, so "Video" is accepted. The returned copy keeps the type
    // as written.
    std::string kind = core::ascii_lower(type);
    if (kind != "image" && kind != "video") throw ValueError("Неизвестный тип презентации мира");
    if (kind == "image" && image.empty()) throw ValueError("Для image-презентации требуется изображение");
    if (kind == "video") {
        if (video.empty() || poster.empty()) throw ValueError("Для video-презентации требуются video и poster");
        // Only the video is checked for its suffix; the poster only has to be non-empty.
        if (!is_video_path(video)) throw ValueError("Видео мира должно иметь формат WebM или MP4");
    }
    return *this;
}

WorldTheme WorldTheme::validate() const {
    WorldTheme theme = *this;
    // Bad colours are repaired rather than refused; bad text mode and overlay strength are not.
    if (!is_hex_colour(theme.accent)) theme.accent = std::string(DEFAULT_ACCENT);
    if (!is_hex_colour(theme.accent_foreground)) theme.accent_foreground = std::string(DEFAULT_ACCENT_FOREGROUND);
    if (theme.text_mode != "dark" && theme.text_mode != "light") throw ValueError("Некорректный режим текста");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(theme.overlay_strength >= 0.45 && theme.overlay_strength <= 0.92))
        throw ValueError("Некорректная сила затемнения");
    return theme;
}

WorldView world_from_server(const app::ServerProfile& server, const AssetPath& asset_path) {
    WorldView view;
    view.server = server;
    WorldTheme theme;
    if (auto row = identities().find(server.id); row != identities().end()) {
        const Identity& identity = row->second;
        view.title = identity.title;
        view.short_name = identity.short_name;
        view.season = identity.season;
        view.description = identity.description;
        view.category = identity.category;
        theme.accent = identity.accent;
    } else {
        // Example: name "Aurora • Survival" gives the part before "•" as "Aurora ", so the title
        // is "AURORA" and the short name "AU". A name without "•" is used whole, and an empty name
        // gives an empty title and short name.
        QString title = QString::fromStdString(server.name).section(QStringLiteral("•"), 0, 0).trimmed().toUpper();
        view.title = title.toStdString();
        view.short_name = title.left(2).toUpper().toStdString();
        view.season = "KORVA WORLD";
        view.description = "Мир в библиотеке KORVA.";
        view.category = "OTHER";
    }
    // An empty artwork name falls back to "korva-hero.png", and asset_path turns the name into a
    // path.
    std::string artwork = server.artwork.empty() ? "korva-hero.png" : server.artwork;
    view.presentation.type = "image";
    view.presentation.image = asset_path(artwork).string();
    // The default text mode "light" and strength 0.78 are in range and the table accents are valid
    // hex, so this call does not throw here.
    view.theme = theme.validate();
    return view;
}

}  // namespace korva::services
