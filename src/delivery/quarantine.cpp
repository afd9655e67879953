/*
 * Creates uniquely named folders, such as those of the quarantine, by trying the base name and
 * then numbered variants until a create succeeds. It also names folders by the local time.
 */
#include "delivery/quarantine.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <ctime>

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"
#include "core/timestamp.h"

namespace korva::delivery {

namespace fs = std::filesystem;

namespace {

// At most 10,000 names are tried: "extra", "extra-2", up to "extra-10000".
constexpr int MAX_SUFFIX = 10'000;

// Creates `name` in `directory`; false when something already has that name.
bool create_directory_in(const core::PinnedDirectory& directory, const std::string& name) {
#ifdef _WIN32
    const fs::path path = directory.path() / core::path_from_utf8(name);
    if (CreateDirectoryW(core::extended_length(path).c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    throw FileSystemError(static_cast<int>(error), "Cannot create " + core::utf8_of(path));
#else
    // mkdirat works relative to the pinned descriptor, and the directory is synced after a create
    // so the new entry is durable. EEXIST only means the name is taken, so the caller moves on to
    // the next suffix.
    if (::mkdirat(directory.descriptor(), name.c_str(), 0700) == 0) {
        directory.sync();
        return true;
    }
    if (errno == EEXIST) return false;
    throw FileSystemError::from_errno(errno, "Cannot create " + core::utf8_of(directory.path() / name));
#endif
}

}  // namespace

fs::path new_exclusive_folder(const fs::path& parent, std::string_view base) {
    const core::PinnedDirectory directory(parent, true);
    for (int suffix = 1; suffix <= MAX_SUFFIX; ++suffix) {
        const std::string name = suffix == 1 ? std::string(base) : std::string(base) + "-" + std::to_string(suffix);
        // Each candidate name is checked by the path rules before it is created.
        core::relative_parts(name);
        if (create_directory_in(directory, name)) return core::checked_path(parent, name);
    }
    throw FileSystemError(EEXIST, "Cannot create a new folder " + std::string(base) + " in " + core::utf8_of(parent));
}

std::string local_time_name() {
    return core::local_time_text(std::time(nullptr), "%Y%m%d-%H%M%S");
}

}  // namespace korva::delivery
