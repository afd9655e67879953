#pragma once
// Whether this process is the packaged launcher executable that may replace itself, and where
// that executable is. Only a packaged Windows executable hands over to the update job; a
// development build may say it is packaged through its development network file, so the whole
// update can be tried on one machine. A release build never reads that file.

#include <filesystem>

namespace korva::selfupdate {

// The running executable's absolute path.
std::filesystem::path running_executable();

// Whether this process runs as the packaged launcher executable.
bool runs_packaged();

// Whether this process may start the update job and quit to be replaced: a packaged executable
// on Windows, or a development build whose network file says it may.
bool can_hand_over();

// The updates directory: "updates" in the app data directory.
std::filesystem::path updates_dir();

}  // namespace korva::selfupdate
