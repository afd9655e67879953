#pragma once
// The creator's submission package: one ZIP file carrying the portable submission record, the
// client pack, the server pack when there is one and the presentation pictures and video, every
// one of them pinned by its SHA-256 in the record. Creating one never leaves a half-written file;
// inspecting one treats it as hostile until every check has passed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "studio/project.h"
#include "studio/submission.h"

namespace korva::studio {

// The most a package, an artifact or the entries of a package may hold together.
inline constexpr std::int64_t MAX_PACKAGE_BYTES = std::int64_t{16} * 1024 * 1024 * 1024;
// The most the record inside a package may hold.
inline constexpr std::int64_t MAX_METADATA_BYTES = 2 * 1024 * 1024;
// The most entries a package, or an artifact inside it, may list.
inline constexpr std::int64_t MAX_PACKAGE_ENTRIES = 50'000;
// Artifacts up to this size are inspected in memory, larger ones through a temporary file.
inline constexpr std::int64_t MAX_ARTIFACT_MEMORY_BYTES = 64 * 1024 * 1024;

inline constexpr std::array<std::string_view, 7> EXECUTABLE_SUFFIXES = {".bat", ".cmd", ".com", ".dll",
                                                                        ".exe", ".ps1", ".scr"};

inline constexpr std::string_view METADATA_ENTRY = "submission.json";
inline constexpr std::string_view CLIENT_ENTRY = "artifacts/client.zip";
inline constexpr std::string_view SERVER_ENTRY = "artifacts/server.zip";
inline constexpr std::string_view PRESENTATION_FOLDER = "presentation/";

struct PackageInspection {
    Submission submission;              // as the package carries it, its entry names included
    std::vector<std::string> warnings;  // what a reviewer must look at before approving

    bool operator==(const PackageInspection&) const = default;
};

// Writes the package of `submission` to `destination` and returns its absolute path: the record
// in its portable form, then the packs, then the presentation files (key -> file). Throws
// ValueError "Valid client artifact required", "Invalid server artifact", "Invalid presentation
// asset" and "Submission metadata contains an absolute path"; FileSystemError naming the
// destination when it already exists; the disk-space errors of ensure_space and the writer's
// errors. A failure leaves neither the destination nor a temporary file beside it.
std::filesystem::path create_package(const std::filesystem::path& destination, const Submission& submission,
                                     const std::filesystem::path& client_pack,
                                     const std::optional<std::filesystem::path>& server_pack,
                                     const std::map<std::string, std::filesystem::path>& presentation);

// Checks a package from anyone and returns the submission it carries with the reviewer's
// warnings ("Executable content requires security review: <name>"). Throws ValueError "Invalid
// submission package", "Submission package exceeds limits", "Unsafe submission path",
// "Submission package has duplicate entries", "Missing submission metadata", "Submission metadata
// is too large", "Submission contains secrets or absolute paths", "Submission inventory is
// invalid", "Submission artifact hash mismatch", "Artifact is not covered by submission
// inventory", "Archive cannot be read: <artifact>", the errors of read_submission and
// validate_metadata, and PermissionError "Creator package cannot claim official or signed trust".
// Nothing is written but a temporary copy of a large artifact, removed before it returns.
PackageInspection inspect_package(const std::filesystem::path& package);

}  // namespace korva::studio
