/*
 * Formats download progress for display: byte counts in binary steps, whole percentages, phase
 * names, a shortened file name and a minutes:seconds time. Each function stands alone and clamps
 * or falls back on odd input rather than failing.
 */
#include "ui/platform/download_texts.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <map>

#include "ui/core/qt_text.h"

namespace korva::ui::platform {

QString byte_form(double bytes) {
    static const std::array<const char*, 5> units = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
    double value = std::max(bytes, 0.0);
    std::size_t unit = 0;
    // Each step divides by 1024: 1536 gives "1.5 КБ". Sizes past the last unit stay in ТБ, and a
    // negative count shows as "0.0 Б".
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 1) + ' ' + QString::fromUtf8(units[unit]);
}

int whole_percent(std::int64_t done, std::int64_t total) {
    // A non-positive total or done gives 0, and done at or beyond total gives 100.
    if (total <= 0 || done <= 0) return 0;
    if (done >= total) return 100;
    // done × 100 overflows 64 bits only for counts near 2⁶³, but it costs nothing to be exact.
    return static_cast<int>(static_cast<__int128>(done) * 100 / total);
}

QString phase_label(const std::string& phase) {
    static const std::map<QString, QString> known = {
        {"preparing", "Подготовка"}, {"download", "Загрузка"},
        {"downloading", "Загрузка"}, {"verifying", "Проверка"},
        {"applying", "Применение"},  {"finalizing", "Завершение"},
        {"ready", "Готово"},         {"checking", "Проверка обновлений"},
    };
    const QString text = qs(phase);
    // The lookup is case-insensitive, so "Downloading" matches. Other names are shown word by
    // word: "extracting_files" gives "Extracting Files".
    if (auto found = known.find(text.toLower()); found != known.end()) return found->second;
    QStringList words = text.split('_').join(' ').split(' ');
    for (QString& word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(' ');
}

bool is_network_phase(const std::string& phase) {
    const QString lower = qs(phase).toLower();
    return lower == "download" || lower == "downloading";
}

QString shown_file(const QString& file) {
    // Names of 69 characters or fewer are shown as they are. Longer names keep their last 68
    // characters after an ellipsis, so the result is still 69 characters long.
    if (file.size() <= 69) return file;
    return QString::fromUtf8("…") + file.right(68);
}

QString time_left(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    // For example, 125 gives "2:05". Minutes never roll into hours: 3700 gives "61:40".
    return QString::number(seconds / 60) + ':' + QString::number(seconds % 60).rightJustified(2, '0');
}

}  // namespace korva::ui::platform
