/*
 * Maps each chooser entry to a log file in a game directory and reads the end of that file as
 * text. log_file picks the path; for crash reports it picks the report whose name sorts last.
 * log_tail_text turns no path, a missing file or a failed read into text the viewer can show.
 * Otherwise it seeks near the end of the file and decodes only the tail.
 */
#include "ui/platform/log_tail.h"

#include <QByteArray>
#include <QFile>

#include <system_error>

namespace korva::ui::platform {
namespace {

const char* const MISSING = "Лог пока не создан.";

// An iteration error ends the scan, and the function returns whatever was found before it.
std::optional<std::filesystem::path> last_crash_report(const std::filesystem::path& folder) {
    std::error_code error;
    std::optional<std::filesystem::path> last;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".txt" || !it->is_regular_file(error)) continue;
        if (!last || path.filename() > last->filename()) last = path;
    }
    return last;
}

bool continues_a_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

QStringList log_entries() {
    // log_file reads an entry as its index in this list.
    return {"Launcher updater", "Minecraft latest", "Minecraft launch", "Crash reports"};
}

std::optional<std::filesystem::path> log_file(const std::filesystem::path& game_dir, int entry) {
    if (game_dir.empty()) return std::nullopt;
    switch (entry) {
        case 0:
            return game_dir / ".korva-launcher" / "logs" / "launcher-updater.log";
        case 1:
            return game_dir / "logs" / "latest.log";
        case 2:
            return game_dir / ".korva-launcher" / "logs" / "minecraft-launch.log";
        case 3:
            return last_crash_report(game_dir / "crash-reports");
        default:
            return std::nullopt;
    }
}

QString log_tail_text(const std::optional<std::filesystem::path>& file, qsizetype max_chars) {
    if (!file) return QString::fromUtf8(MISSING);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(*file, error);
    if (error && error != std::errc::no_such_file_or_directory) return QString::fromStdString(error.message());
    if (!std::filesystem::is_regular_file(status)) return QString::fromUtf8(MISSING);

    QFile log(*file);
    if (!log.open(QIODevice::ReadOnly)) return log.errorString();
    // No character takes more than four bytes, and an undecodable byte becomes one character, so
    // the last 4 × max_chars bytes always hold the last max_chars characters.
    const qint64 bound = 4 * static_cast<qint64>(max_chars);
    // A 10,000,000-byte file with the default 500,000 characters gives a bound of 2,000,000 bytes,
    // so reading starts at byte 8,000,000.
    const qint64 start = std::max<qint64>(log.size() - bound, 0);
    if (start > 0 && !log.seek(start)) return log.errorString();
    QByteArray bytes = log.read(bound);
    if (log.error() != QFileDevice::NoError) return log.errorString();
    // A cut inside a character starts at its next whole one.
    qsizetype skip = 0;
    // A character has at most three continuation bytes; leading bytes 0x80 0x80 0x41 skip two.
    if (start > 0)
        while (skip < 3 && skip < bytes.size() && continues_a_character(bytes[skip])) ++skip;
    QString text = QString::fromUtf8(bytes.constData() + skip, bytes.size() - skip);
    if (text.size() > max_chars) {
        text = text.right(max_chars);
        // Cutting by UTF-16 units may split a surrogate pair: with max_chars 3, the text x, an
        // emoji, y, z is five units, and its last three begin with a low surrogate, which is
        // dropped to leave yz.
        if (text.front().isLowSurrogate()) text.remove(0, 1);
    }
    return text;
}

}  // namespace korva::ui::platform
