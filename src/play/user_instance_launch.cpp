/*
 * Starts one of the player's own instances and keeps its launch records in the instance store. The
 * instance is held as running, the ticket is fetched and the instance is loaded. A request is then
 * built from the instance, with the job's nick and the job's Java as fallback, and the starter
 * launches it. The start time is recorded once launch returns, and the exit code and run time are
 * recorded after the process ends.
 */
#include "play/user_instance_launch.h"

#include <chrono>
#include <cmath>

#include "core/errors.h"
#include "core/timestamp.h"

namespace korva::play {

void run_user_instance_launch(const UserInstanceJob& job, const LauncherServices& services,
                              const LaunchEvents& events) {
    if (!job.profile) throw RuntimeError("Войдите в зарегистрированный аккаунт KORVA перед запуском.");
    if (!services.instances) throw RuntimeError(NO_INSTANCE_STORE_TEXT);
    // Kept until the function returns, so the hold lasts through the wait for the game and is also
    // let go when anything below throws.
    const std::shared_ptr<void> running = services.instances->hold_while_running(job.instance_id);
    const std::string ticket = services.account->game_ticket();
    UserInstance instance = services.instances->load(job.instance_id);

    launch::LaunchRequest request;
    request.version = instance.minecraft_version;
    request.username = job.profile->minecraft_nick;
    request.memory_mb = instance.memory_mb;
    request.loader = instance.loader;
    request.loader_version = launch_loader_version(instance.loader, instance.loader_version);
    request.java_path = instance.java_path.empty() ? job.java_path : instance.java_path;
    request.java_required_major = instance.java_major;
    request.min_memory_mb = instance.min_memory_mb;
    request.jvm_args = instance.jvm_args;
    request.game_ticket = ticket;
    request.resolution_width = instance.resolution_width;
    request.resolution_height = instance.resolution_height;

    // Any mode other than "test" writes the normal record keys.
    const bool test = job.mode == "test";
    std::unique_ptr<GameStarter> starter = services.starter(instance.directory, events.status, events.progress);
    launch::GameProcess process = starter->launch(request);
    const auto started = std::chrono::steady_clock::now();
    services.instances->record_launch(job.instance_id,
                                      core::Json{{test ? "last_test_launch" : "last_launch", core::utc_now()}});

    events.started(process);
    const int code = process.wait();
    // Measured from when launch returned, so installing the game is not counted. It is stored
    // rounded to tenths: for example, 83.46 s becomes round(834.6) / 10 = 83.5.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    services.instances->record_launch(
        job.instance_id,
        core::Json{{test ? "last_test_exit_code" : "last_exit_code", code},
                   {test ? "last_test_duration" : "last_game_duration", std::round(seconds * 10.0) / 10.0}});
    events.exited(code);
}

}  // namespace korva::play
