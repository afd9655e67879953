/*
 * Builds the label and value lines shown for each settings panel. Values are read from the config
 * with fixed fallbacks, and the source adds the app data folder, the Java label and the version.
 * Small helpers turn stored choices and megabytes into display text and name the compiler used to
 * build.
 */
#include "ui/platform/settings_lines.h"

#include <QtGlobal>

#include <cstdint>

#include "core/path_text.h"
#include "play/play_checks.h"
#include "ui/core/qt_text.h"
#include "ui/platform/json_text.h"

namespace korva::ui::platform {
namespace {

QString after_launch_text(const core::Json& config) {
    // A missing choice counts as keep_open; an unknown value is shown exactly as stored.
    const QString choice = json_text_or(config, "launcherAfterLaunch", "keep_open");
    if (choice == "keep_open") return "Оставлять лаунчер открытым";
    if (choice == "minimize") return "Сворачивать после запуска";
    if (choice == "close") return "Закрывать после запуска";
    return choice;
}

}  // namespace

QString memory_text(const core::Json& config) {
    const std::int64_t megabytes = play::configured_memory(config);
    std::int64_t gigabytes = megabytes / 1024;
    // Division truncates toward zero, so negatives are moved one lower: -1536 MB gives -1
    // remainder -512, and the result is -2 ГБ. 3000 MB gives 2 ГБ.
    if (megabytes % 1024 < 0) --gigabytes;  // rounded down, below zero too
    return QString::number(gigabytes) + " ГБ";
}

QString runtime_text() {
#if defined(__clang__)
    return "C++ · Clang " + QString(__clang_version__).section(' ', 0, 0);
#elif defined(__GNUC__)
    return "C++ · GCC " __VERSION__;
#elif defined(_MSC_VER)
    return "C++ · MSVC " + QString::number(_MSC_FULL_VER);
#else
    return "C++";
#endif
}

std::vector<SettingLine> setting_lines(SettingsPanel panel, const SettingsSource& source) {
    const core::Json& config = source.config;
    // The data folder is converted once and used both as a shown value and as the fallback for
    // install_root.
    const QString app_data = qs(core::utf8_of(source.app_data_dir));
    switch (panel) {
        case SettingsPanel::general:
            return {{"Язык", "Русский"}, {"После запуска игры", after_launch_text(config)}};
        case SettingsPanel::game:
            return {
                {"Оперативная память", memory_text(config)},
                {"Разрешение", json_text_or(config, "width", "авто") + " × " + json_text_or(config, "height", "авто")},
                {"Полноэкранный режим", play::configured_flag(config, "fullscreen", false) ? "Включён" : "Выключен"},
                {"JVM arguments", json_text_or(config, "jvm_args", "По умолчанию")},
            };
        case SettingsPanel::java:
            return {
                {"Среда", source.java_label},
                {"Путь", json_text_or(config, "java_path", "Автоматический выбор")},
                {"Совместимость", "Рекомендовано для Minecraft 1.21.1"},
            };
        case SettingsPanel::downloads:
            return {
                {"Папка установок", json_text_or(config, "install_root", app_data)},
                {"Проверка", "Подписи, хеши и rollback включены"},
                {"Параллельность", "Одна безопасная транзакция"},
            };
        case SettingsPanel::storage:
            return {{"Korva data", app_data}, {"Расчёт", "Без перехода по symlink и junction"}};
        case SettingsPanel::network:
            return {
                {"Каталог миров", json_text_or(config, "worldsFeedUrl", "Встроенный каталог и локальный кэш")},
                {"Fallback", "Кэш → встроенные данные"},
            };
        case SettingsPanel::logs:
            return {{"Папка данных", app_data},
                    {"Доступно", "Launcher logs · latest.log · launch log · crash reports"}};
        case SettingsPanel::about:
            return {
                {"KORVA Launcher", source.version.isEmpty() ? "Private Global Update" : source.version},
                {"Канал", "PRIVATE · только этот компьютер"},
                {"Qt", qVersion()},
                {"Среда выполнения", runtime_text()},
                {"Разработчик", "Brenholt"},
            };
        case SettingsPanel::appearance:
        // These panels, and any value not listed, get no lines.
        case SettingsPanel::advanced:
            break;
    }
    return {};
}

}  // namespace korva::ui::platform
