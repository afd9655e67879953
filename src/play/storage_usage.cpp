#include "play/storage_usage.h"

#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/utf8.h"
#include "delivery/state_layout.h"

namespace korva::play {

namespace {

namespace fs = std::filesystem;
using core::EntryKind;

// Thrown by a walk that was asked to stop; the report turns it into nothing.
struct RecountCancelled {};

void check(const CancelCheck& cancelled) {
    if (cancelled && cancelled()) throw RecountCancelled{};
}

// What `path` is, without following a link; an entry that cannot be inspected is passed over.
EntryKind kind_of(const fs::path& path) {
    try {
        return core::entry_kind(path);
    } catch (const Error&) {
        return EntryKind::other;
    }
}

std::int64_t file_bytes(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

// Calls `visit(path, kind)` for every entry directly in `directory`. A directory that cannot be
// listed, or stops listing midway, gives what it gave so far.
template <class Visit>
void each_entry(const fs::path& directory, const CancelCheck& cancelled, Visit&& visit) {
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        check(cancelled);
        visit(it->path(), kind_of(it->path()));
    }
}

// A root given as a link to a directory is still read: the player may have moved a folder
// elsewhere. Below it no link is followed.
bool leads_to_directory(const fs::path& root) {
    std::error_code ec;
    return fs::is_directory(root, ec);
}

std::int64_t tree_size(const fs::path& root, const CancelCheck& cancelled) {
    if (!leads_to_directory(root)) return 0;
    std::int64_t total = 0;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path directory = std::move(pending.back());
        pending.pop_back();
        each_entry(directory, cancelled, [&](const fs::path& path, EntryKind kind) {
            if (kind == EntryKind::directory) pending.push_back(path);
            if (kind == EntryKind::file) total += file_bytes(path);
        });
    }
    return total;
}

// The regular files directly in `directory`, none of its subfolders.
std::int64_t own_files_size(const fs::path& directory, const CancelCheck& cancelled) {
    if (!leads_to_directory(directory)) return 0;
    std::int64_t total = 0;
    each_entry(directory, cancelled, [&](const fs::path& path, EntryKind kind) {
        if (kind == EntryKind::file) total += file_bytes(path);
    });
    return total;
}

void add_row(std::string& report, const std::string& name, std::int64_t bytes) {
    if (!report.empty()) report += '\n';
    report += name;
    const std::size_t length = core::character_count(name);
    if (length < STORAGE_NAME_WIDTH) report.append(STORAGE_NAME_WIDTH - length, ' ');
    report += ' ';
    report += format_size(bytes);
}

}  // namespace

std::int64_t directory_size(const fs::path& root) {
    return tree_size(root, {});
}

std::string format_size(std::int64_t bytes) {
    static constexpr std::array<std::string_view, 5> UNITS = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < UNITS.size()) {
        value /= 1024;
        ++unit;
    }
    // to_chars, not printf: the window's locale may well use a decimal comma.
    std::array<char, 64> digits{};
    const std::to_chars_result written =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
    return std::string(digits.data(), written.ptr) + " " + std::string(UNITS[unit]);
}

std::optional<std::string> storage_report(const StorageInputs& inputs, const CancelCheck& cancelled) {
    try {
        std::string report;
        add_row(report, "Korva Launcher", own_files_size(inputs.app_data_dir, cancelled));
        std::int64_t staging = 0;
        std::int64_t backups = 0;
        for (const StorageWorld& world : inputs.worlds) {
            add_row(report, world.title, tree_size(world.game_dir, cancelled));
            staging += tree_size(world.game_dir / delivery::STAGING, cancelled);
            backups += tree_size(world.game_dir / delivery::BACKUP_FILES, cancelled);
        }
        add_row(report, "Мои сборки", tree_size(inputs.instances_root, cancelled));
        add_row(report, "Кэш", tree_size(inputs.app_data_dir / "cache", cancelled));
        add_row(report, "Временные файлы", staging);
        add_row(report, "Резервные копии", backups + tree_size(inputs.app_data_dir / "backups", cancelled));
        return report;
    } catch (const RecountCancelled&) {
        return std::nullopt;
    }
}

}  // namespace korva::play
