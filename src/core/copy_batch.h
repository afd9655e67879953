#pragma once
// Many atomic copies into one directory, made durable together. Each copy is what atomic_copy
// makes (a temporary "copy-<random>.tmp" beside its target, hashed while copied, then synced and
// verified again through the renaming handle before its rename), but all copies are written
// before the first rename, so the disk writes them back in one go; on Linux one sync of the file
// system then makes all of them durable before the first rename, elsewhere each is synced before
// its own, a few at a time so that their syncs share the disk's cache flushes; and the directory
// is synced once, after the last rename, instead of after each.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::core {

class CopyBatch {
public:
    // Copies into `directory`, which must outlive the batch.
    explicit CopyBatch(const PinnedDirectory& directory);
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;
    // Removes the temporaries of copies that were not renamed.
    ~CopyBatch();

    // Copies the regular file `name` of `from` (a link is refused, not followed) into a new
    // temporary, to be renamed over `target_name` by commit(). Returns the digest of what was
    // copied. Throws IntegrityError "Backup hash mismatch" when it is not `expected_sha256`, and the
    // errors of opening the source and of copy_limited.
    std::string add(const PinnedDirectory& from, std::string_view name, std::string target_name,
                    const std::optional<std::string>& expected_sha256 = std::nullopt);

    // Renames every copy over its target, each durable and verified first, and runs `after_each`
    // after each rename (from several threads, in no set order); then syncs the directory. A
    // failure stops it: copies renamed so far stay renamed, the others are removed with the
    // batch, and the first error is thrown.
    void commit(const std::function<void()>& after_each = {});

private:
    struct Copy {
        std::unique_ptr<StagedFile> staged;
        std::string target;
        std::string sha256;
    };

    const PinnedDirectory& directory_;
    std::vector<Copy> copies_;
};

}  // namespace korva::core
