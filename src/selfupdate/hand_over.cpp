// The hand-over to the update job lives apart from the rest of the updater: it is the one piece
// that needs the job.

#include "core/errors.h"
#include "core/process.h"
#include "selfupdate/job.h"
#include "selfupdate/job_launch.h"
#include "selfupdate/packaged.h"
#include "selfupdate/self_updater.h"

namespace korva::selfupdate {

void SelfUpdater::install_after_exit(const std::filesystem::path& downloaded) const {
    if (!can_hand_over()) throw RuntimeError("Автоустановка отключена вне собранного Windows EXE");
    start_update(update_dir_, downloaded, running_executable(), current_process_id());
}

}  // namespace korva::selfupdate
