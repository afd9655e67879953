#pragma once
// A pack inside a submission package, copied out once while its hash is checked and then opened
// only for its list of names: kept in memory when small, otherwise in an exclusive temporary file
// of the system temp folder that goes with the copy, whatever ends the inspection.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_stream.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "core/zip_member.h"
#include "studio/submission_package.h"

namespace korva::studio {

class ArtifactCopy final : public core::ByteSink {
public:
    // A copy of an artifact declared to hold `size` bytes: in memory up to `memory_limit`, beyond
    // that in a new temporary file, after ensure_space has found room for `size` bytes.
    explicit ArtifactCopy(std::int64_t size, std::int64_t memory_limit = MAX_ARTIFACT_MEMORY_BYTES);
    ArtifactCopy(const ArtifactCopy&) = delete;
    ArtifactCopy& operator=(const ArtifactCopy&) = delete;

    void write(std::string_view bytes) override;

    // Opens what was copied as a ZIP archive, which must not outlive this copy; once opened, the
    // copy takes no more bytes. Throws "Archive cannot be read: <name>".
    core::ZipArchive open(const std::string& name);

    // True while the copy sits in a temporary file.
    bool spilled() const { return spill_.has_value(); }

private:
    std::string bytes_;
    std::optional<core::PinnedDirectory> folder_;  // declared before the file that lives in it
    std::optional<core::StagedFile> spill_;
};

// The reviewer's warnings for the names of an opened artifact, in its order: "Executable content
// requires security review: <name>" for each file whose name ends with one of EXECUTABLE_SUFFIXES
// (any case).
// Throws ValueError "Submission package exceeds limits" for more than MAX_PACKAGE_ENTRIES entries
// (counted before any name is read) and "Unsafe submission path" for a name that fails
// check_member_name (a folder's without its final "/") or an entry marked as a symbolic link.
std::vector<std::string> artifact_warnings(zip_t* artifact);

}  // namespace korva::studio
