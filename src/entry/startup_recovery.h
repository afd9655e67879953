#pragma once
// What every start of the packaged launcher does before its window: an update job cut short by
// a crash or power loss is finished by its retained helper (this process then ends at once), and
// a job that failed since the last start is reported once.

#include <optional>
#include <string>
#include <vector>

namespace korva::ui {
class Prompter;
}

namespace korva::entry {

// The exit code when this process must end here: 0 once the helper finishing a job has been
// started, 1 after a recovery that failed, shown in a box titled "Восстановление KORVA". Nothing
// when start-up goes on. Only a process that may hand over resumes jobs, and never the new
// version confirming its start (--update-health); a busy update lock (another launcher checking
// or downloading) skips the recovery.
std::optional<int> recover_at_start(const std::vector<std::string>& arguments, ui::Prompter& prompter);

}  // namespace korva::entry
