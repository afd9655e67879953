#pragma once
// What the settings page shows: its categories and the read-only lines of each, worked out from
// the configuration. The page itself only lays them out.

#include <QString>

#include <array>
#include <filesystem>
#include <vector>

#include "core/json.h"

namespace korva::ui::platform {

// The categories of the settings page, in the order of its list.
enum class SettingsPanel { general, game, java, storage, downloads, appearance, network, logs, about, advanced };

struct SettingsCategory {
    SettingsPanel panel;
    const char* name;  // the entry of the category list
    const char* heading;
    const char* subtitle;
};

inline constexpr std::array<SettingsCategory, 10> SETTINGS_CATEGORIES = {{
    {SettingsPanel::general, "Основные", "ОСНОВНЫЕ", "Основное поведение платформы KORVA"},
    {SettingsPanel::game, "Игра", "ИГРА", "Параметры запуска Minecraft"},
    {SettingsPanel::java, "Java", "JAVA", "Обнаруженная среда выполнения"},
    {SettingsPanel::storage, "Хранилище", "ХРАНИЛИЩЕ", "Использование локального диска"},
    {SettingsPanel::downloads, "Загрузки", "ЗАГРУЗКИ", "Действующий защищённый updater"},
    {SettingsPanel::appearance, "Оформление", "ОФОРМЛЕНИЕ", "Интерфейс и движение"},
    {SettingsPanel::network, "Сеть", "СЕТЬ", "Источники данных официальных миров"},
    {SettingsPanel::logs, "Логи", "ЛОГИ", "Лаунчер, игра и отчёты о сбоях"},
    {SettingsPanel::about, "О программе", "О ПРОГРАММЕ", "KORVA Launcher Private"},
    {SettingsPanel::advanced, "Дополнительно", "ДОПОЛНИТЕЛЬНО", "Локальные инструменты создания сборок"},
}};

struct SettingLine {
    QString name;
    QString value;

    bool operator==(const SettingLine&) const = default;
};

// What the settings page was last given.
struct SettingsSource {
    const core::Json& config;
    QString java_label;
    std::filesystem::path app_data_dir;
    QString version;  // the launcher's version; empty shows the build's name
};

// The value lines of `panel`, in order; panels with controls only have none.
std::vector<SettingLine> setting_lines(SettingsPanel panel, const SettingsSource& source);

// The whole gigabytes of a configured memory in megabytes, rounded down: 6144 → "6 ГБ".
QString memory_text(const core::Json& config);

// The language and compiler the launcher was built with, short: "C++ · GCC 12.2.0".
QString runtime_text();

}  // namespace korva::ui::platform
