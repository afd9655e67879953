#pragma once
// What the instances page shows of the selected instance, read off the window thread: loading
// the record registers (and hashes) new mod files, and the history and snapshots are files too.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "instances/instance_record.h"
#include "instances/instance_store.h"
#include "ui/pages/instance_texts.h"

namespace korva::ui::pages {

struct SnapshotEntry {
    QString file_name;
    std::int64_t bytes = 0;
};

struct InstanceDetails {
    instances::UserInstance instance;
    std::filesystem::path directory;
    FolderCounts counts;
    QStringList history;  // "<time>  •  <action>", newest first
    std::vector<SnapshotEntry> snapshots;
};

// The last `limit` lines of the operation log as "<time>  •  <action>", newest first; lines that
// are no JSON object are skipped.
QStringList operation_history(const std::filesystem::path& directory, std::size_t limit = 200);
// The instance's snapshots, newest name first.
std::vector<SnapshotEntry> snapshot_entries(const instances::InstanceService& service, const std::string& id);
// Everything above for the instance. Throws the store's errors.
InstanceDetails load_details(const instances::InstanceService& service, const std::string& id);

}  // namespace korva::ui::pages
