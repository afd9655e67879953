/*
 * Opens the world's operation log file once, then sends each line to the optional status callback
 * and appends it to the file.
 */
#include "play/operation_log.h"

#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "delivery/owned_files.h"

namespace korva::play {

OperationLog::OperationLog(const std::filesystem::path& game_dir, std::function<void(const std::string&)> status)
    : status_(std::move(status)) {
    // checked_path places the logs folder below the game directory under the path policy.
    core::PinnedDirectory logs(core::checked_path(game_dir, ".korva-launcher/logs"), true);
    file_ = std::make_unique<delivery::AppendFile>(logs, "launcher-updater.log");
}

OperationLog::~OperationLog() = default;

void OperationLog::line(const std::string& text) {
    if (status_) status_(text);
    file_only(text);
}

void OperationLog::file_only(const std::string& text) {
    // Only the file append is locked, so status callbacks from several threads may run at the same
    // time.
    std::lock_guard lock(mutex_);
    file_->append(text + "\n");
}

std::function<void(const std::string&)> OperationLog::writer() {
    // The writer captures this, so it must not be called after the log is destroyed.
    return [this](const std::string& text) { line(text); };
}

}  // namespace korva::play
