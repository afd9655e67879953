#pragma once
// How the instances page words an instance: its list row, its meta line and statistics, sizes,
// and the file name proposed for its archive. Pure functions of the record and counts.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <string>

#include "instances/instance_record.h"

namespace korva::ui::pages {

// "neoforge" → "Neoforge": the first letter upper case, the rest lower case.
QString loader_title(const std::string& loader);
// Whether an import or restore into the instance was cut short: it is not to be launched.
bool unfinished(const instances::UserInstance& instance);
// The name, a line break, "<Loader> · <version>  ·  <n> модов" (or "Без модов"); an unfinished
// instance says so after that.
QString row_text(const instances::UserInstance& instance);
// "Minecraft <version> · <Loader> <loader version>", trimmed.
QString meta_line(const instances::UserInstance& instance);
// Memory in GB in its shortest decimal form: 4096 → "4", 4608 → "4.5".
QString memory_gb(std::int64_t memory_mb);
// Bytes in MiB or GiB with `decimals` decimals.
QString mib(std::int64_t bytes, int decimals = 1);
QString gib(std::int64_t bytes, int decimals);

struct FolderCounts {
    int resourcepacks = 0;
    int shaderpacks = 0;
};

// The five lines of the overview's statistics.
QString statistics(const instances::UserInstance& instance, const FolderCounts& counts,
                   const std::filesystem::path& directory);
// The archive name proposed for an instance: "<name>.zip" when that is a safe file name, else
// one made of the name's safe characters.
QString export_file_name(const instances::UserInstance& instance);

}  // namespace korva::ui::pages
