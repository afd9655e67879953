#pragma once
// Undoing an update job cut short in "prepared" or "committed": what the executable and the
// backup say must happen (looked at without changing anything, so a start of the launcher can
// decide before it hands over to the helper), and putting the old executable back.

#include <filesystem>
#include <string>

#include "core/json.h"
#include "selfupdate/job.h"

namespace korva::selfupdate {

enum class RecoveryStep {
    none,      // the job needs nothing
    mark_old,  // the old executable is already in place: only the phase is left to record
    abandon,   // another installer replaced the executable: it is left as it is
    restore,   // the old executable must be put back from the backup
};

// Decides what recovery of `job` in `operation` does, reading only. Throws ValueError
// "Неизвестная фаза восстановления", "Неверный EXE восстановления", "Backup повреждён; исходный
// EXE не изменён", the path policy's errors and those of reading the manifest.
RecoveryStep recovery_step(const std::filesystem::path& operation, const core::Json& job);

// Sets the job's phase and writes it.
void set_phase(const std::filesystem::path& operation, core::Json& job, std::string_view phase);

// Deletes the operation's stage beside the target, which a crash after it was made leaves
// behind; in "prepared" and later it can only be the job's own.
void remove_stage(const std::filesystem::path& operation, const core::Json& job);

// Copies `backup` into the new file `stage` beside `target` and moves it onto the target,
// verified to be `sha256`; the stage is gone afterwards whatever happens.
void put_back(const std::filesystem::path& backup, const std::filesystem::path& stage,
              const std::filesystem::path& target, const std::string& sha256);

}  // namespace korva::selfupdate
