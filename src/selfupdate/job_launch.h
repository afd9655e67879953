#pragma once
// Starting launcher executables from the update job: every child hidden, with the launcher's
// environment; a started launcher version also with self-update turned off for its start.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/process.h"

namespace korva::selfupdate {

// Starts `executable` with `args` hidden; `launcher` adds KORVA_DISABLE_SELF_UPDATE = "1".
core::Process start_child(const std::filesystem::path& executable, const std::vector<std::string>& args, bool launcher);

std::int64_t current_process_id();

// Starts the executable that stands at `target` after the job, without arguments, so the player
// has a launcher again whatever became of the update.
void start_launcher(const std::filesystem::path& target);

}  // namespace korva::selfupdate
