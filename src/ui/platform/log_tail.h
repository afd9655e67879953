#pragma once
// What the logs page reads: which file each entry of its chooser names in a game directory, and
// the last part of a log, read from its end so that a log of any size costs the same.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace korva::ui::platform {

// The viewer holds at most this many characters of a log: its end.
inline constexpr qsizetype MAX_LOG_CHARS = 500'000;

// The chooser's entries, in order: "Launcher updater", "Minecraft latest", "Minecraft launch",
// "Crash reports".
QStringList log_entries();

// The file an entry shows in `game_dir`; for "Crash reports" the report whose name sorts last
// among the ".txt" files of crash-reports, none when there is none.
std::optional<std::filesystem::path> log_file(const std::filesystem::path& game_dir, int entry);

// The text the viewer shows for `file`: its last `max_chars` characters read as UTF-8 with
// undecodable bytes replaced; "Лог пока не создан." when it is missing or not a regular file;
// the error's text when it cannot be read. Reads at most 4 × `max_chars` bytes from the end,
// beginning at a whole character. Blocks on the disk: call it off the window thread.
QString log_tail_text(const std::optional<std::filesystem::path>& file, qsizetype max_chars = MAX_LOG_CHARS);

}  // namespace korva::ui::platform
