/*
 * Gathers what the instance detail view shows by reading from the service and the instance's
 * folder: the record and path, counts of entries in its resource and shader pack folders, the
 * newest lines of its operation log and its snapshot files with sizes. load_details calls the
 * helpers in turn. Missing folders, bad log lines and unreadable sizes become zero or are skipped
 * rather than raising errors.
 */
#include "ui/pages/instance_details.h"

#include <deque>
#include <fstream>
#include <system_error>

#include "core/json.h"
#include "core/path_text.h"
#include "instances/backup_service.h"
#include "ui/core/qt_text.h"

namespace korva::ui::pages {
namespace {

namespace fs = std::filesystem;

int entries_in(const fs::path& folder) {
    std::error_code error;
    // symlink_status means a symlink to a folder counts as 0, like a missing path.
    if (!fs::is_directory(fs::symlink_status(folder, error))) return 0;
    int count = 0;
    // Counts entries of every kind without recursing; an error during iteration stops the count at
    // what was already read.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) ++count;
    return count;
}

}  // namespace

QStringList operation_history(const fs::path& directory, std::size_t limit) {
    // Only the last limit lines stay in the deque while reading, so memory stays bounded; a
    // missing log leaves the stream failed and the list empty.
    std::deque<std::string> lines;
    std::ifstream in(directory / instances::OPERATION_LOG, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
        if (lines.size() > limit) lines.pop_front();
    }
    QStringList shown;
    // Walks backwards so the newest line comes first. Example: limit 3 over lines a..e keeps c, d,
    // e and shows e, d, c.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        try {
            const core::Json entry = core::Json::parse(*it);
            // Lines that are not objects, or that fail to parse, are dropped, so fewer than limit
            // lines may be shown.
            if (!entry.is_object()) continue;
            const std::string time = entry.value("time", std::string());
            const std::string action = entry.value("action", std::string());
            shown << qs(time) + "  •  " + qs(action);
        } catch (const std::exception&) {
            // A line cut short by a crash, or not a record at all: not history.
        }
    }
    return shown;
}

std::vector<SnapshotEntry> snapshot_entries(const instances::InstanceService& service, const std::string& id) {
    std::vector<SnapshotEntry> entries;
    for (const fs::path& file : instances::BackupService(service).list(id)) {
        std::error_code error;
        const auto size = fs::file_size(file, error);
        // A size that cannot be read is shown as 0 rather than dropping the entry.
        entries.push_back({qs(core::utf8_of(file.filename())), error ? 0 : static_cast<std::int64_t>(size)});
    }
    return entries;
}

InstanceDetails load_details(const instances::InstanceService& service, const std::string& id) {
    InstanceDetails details;
    details.instance = service.load(id);
    details.directory = service.path_for(id);
    details.counts = {entries_in(details.directory / "resourcepacks"), entries_in(details.directory / "shaderpacks")};
    details.history = operation_history(details.directory);
    details.snapshots = snapshot_entries(service, id);
    return details;
}

}  // namespace korva::ui::pages
