#include "core/archive_limits.h"

#include "core/errors.h"
#include "core/limits.h"

namespace korva::core {

std::int64_t validate_archive(zip_t* archive) {
    // The unchanged central directory, as read from the file, not any pending edits of the
    // handle.
    const zip_int64_t entries = zip_get_num_entries(archive, ZIP_FL_UNCHANGED);
    if (entries < 0) throw ValueError("Archive cannot be read");
    if (entries > MAX_ARCHIVE_ENTRIES) throw ValueError("Too many archive entries");
    std::int64_t total = 0;
    for (zip_int64_t index = 0; index < entries; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), ZIP_FL_UNCHANGED, &stat) != 0)
            throw ValueError("Archive cannot be read");
        // An entry without a declared size is treated as unbounded.
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > static_cast<zip_uint64_t>(MAX_FILE_BYTES))
            throw ValueError("Archive file exceeds size limit");
        total += static_cast<std::int64_t>(stat.size);
        if (total > MAX_EXTRACTED_BYTES) throw ValueError("Archive exceeds extracted byte limit");
    }
    return total;
}

}  // namespace korva::core
