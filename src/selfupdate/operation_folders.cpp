/*
 * Creates and clears operation folders in the updates directory. A new folder gets the prefix plus
 * a random hex name checked by the path policy, and up to eight names are tried when one already
 * exists. Clearing removes each prefixed folder that is empty or holds nothing but a plain partial
 * download, and ignores any error.
 */
#include "selfupdate/operation_folders.h"

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/path_policy.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

fs::path create_operation_folder(const fs::path& update_dir) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path folder = core::checked_path(update_dir, std::string(OPERATION_PREFIX) + core::random_hex(16));
        std::error_code error;
        // create_directory returns false without an error when the name already exists, and
        // another random name is tried.
        if (fs::create_directory(folder, error)) return folder;
        if (error) throw FileSystemError(error.value(), "Cannot create " + folder.string() + ": " + error.message());
    }
    throw RuntimeError("Cannot create a new operation folder in " + update_dir.string());
}

bool remove_if_abandoned(const fs::path& operation) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is left alone.
    if (fs::symlink_status(operation, error).type() != fs::file_type::directory) return false;
    fs::path partial;
    for (const fs::directory_entry& entry : fs::directory_iterator(operation, error)) {
        // Any other entry keeps the folder, and so does a partial download that is not a plain
        // file. is_regular_file follows links, so the link test is needed as well.
        if (entry.path().filename() != PARTIAL_DOWNLOAD || !entry.is_regular_file(error) || entry.is_symlink(error))
            return false;
        partial = entry.path();
    }
    // A listing error keeps the folder.
    if (error) return false;
    // An empty folder has no partial download and goes straight to removal.
    if (!partial.empty() && !fs::remove(partial, error)) return false;
    return fs::remove(operation, error);
}

void remove_abandoned_operations(const fs::path& update_dir) {
    std::error_code error;
    std::vector<fs::path> operations;
    // rfind at position 0 is a prefix test. Paths are collected first so that nothing is removed
    // while the directory is still being listed.
    for (const fs::directory_entry& entry : fs::directory_iterator(update_dir, error))
        if (entry.path().filename().string().rfind(OPERATION_PREFIX, 0) == 0) operations.push_back(entry.path());
    for (const fs::path& operation : operations) remove_if_abandoned(operation);
}

}  // namespace korva::selfupdate
