#pragma once
// The editor's two form tabs: "Проект и релиз" (release data) and "Презентация" (world metadata
// and presentation files), filled from a project and copied back into one.

#include <QString>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace korva::ui::pages {

// The metadata keys of the presentation tab with their row labels, in row order.
inline constexpr std::array<std::pair<std::string_view, const char*>, 13> METADATA_ROWS = {{
    {"short_name", "Короткое имя"},
    {"summary", "Краткое описание"},
    {"category", "Категория"},
    {"tags", "Теги через запятую"},
    {"language", "Язык"},
    {"visibility", "Видимость: private/unlisted/public"},
    {"website", "Website HTTPS"},
    {"discord", "Discord HTTPS"},
    {"telegram", "Telegram HTTPS"},
    {"support", "Support HTTPS"},
    {"accent", "Акцент #RRGGBB"},
    {"max_players", "Максимум игроков"},
    {"status_endpoint", "Status endpoint (метаданные)"},
}};

inline constexpr std::array<std::pair<std::string_view, const char*>, 4> ASSET_ROWS = {{
    {"icon", "Иконка"},
    {"banner", "Баннер"},
    {"poster", "Постер"},
    {"video", "Видео"},
}};

struct StudioForm {
    QComboBox* channel = nullptr;
    QLineEdit* name = nullptr;
    QComboBox* kind = nullptr;
    QLineEdit* version = nullptr;
    QPlainTextEdit* description = nullptr;
    QPlainTextEdit* changelog = nullptr;
    std::map<std::string, QLineEdit*, std::less<>> metadata;
    std::map<std::string, QLineEdit*, std::less<>> assets;
    std::map<std::string, QPushButton*, std::less<>> asset_buttons;  // "Выбрать…" per asset
    QPushButton* preview = nullptr;  // "Предпросмотр страницы мира"

    QWidget* build_release_tab();
    QWidget* build_presentation_tab();
    // Shows the project's values (empty where it has none, channel "dev" by default).
    void fill(const core::Json& project);
    // Copies the fields into `project`: the release texts, every presentation and metadata key
    // (trimmed).
    void store(core::Json& project) const;
};

}  // namespace korva::ui::pages
