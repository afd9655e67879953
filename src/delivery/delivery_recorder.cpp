/*
 * Carries an operation's outward signals: log lines, persisted delivery snapshots and progress
 * callbacks. set and fail go through persist, which writes the snapshot atomically to the delivery
 * state file in the game directory. emit_progress maps a phase name to a state, persists it
 * through the throttle, then calls both callbacks. last_state_ and last_write_ carry the throttle
 * from one persist call to the next, and stored reads the file back.
 */
#include "delivery/delivery_recorder.h"

#include <cstdio>

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/path_policy.h"
#include "delivery/error_kind.h"
#include "delivery/owned_files.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

// Flushing makes each line visible at once even when standard output is a pipe.
void print_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::int64_t unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

// Matching ignores case: "Download" and "DOWNLOADING" both map to DOWNLOADING. An unknown phase
// such as "extracting" maps to nothing, so it is not persisted but still reaches the callbacks.
std::optional<InstallState> state_of_phase(std::string_view phase) {
    std::string lower(phase);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (lower == "download" || lower == "downloading") return InstallState::DOWNLOADING;
    if (lower == "verifying") return InstallState::VERIFYING;
    if (lower == "applying") return InstallState::APPLYING;
    if (lower == "finalizing") return InstallState::FINALIZING;
    if (lower == "complete" || lower == "ready") return InstallState::READY;
    return std::nullopt;
}

// A steady clock keeps sampled_at gaps correct when the wall clock changes; only differences
// between values mean anything.
double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DeliveryRecorder::DeliveryRecorder(std::filesystem::path game_dir, std::string operation_id, std::string instance_id,
                                   LogFunction log, ProgressFunction progress, ProgressEventFunction progress_event)
    : game_dir_(std::move(game_dir)),
      operation_id_(std::move(operation_id)),
      instance_id_(std::move(instance_id)),
      log_(std::move(log)),
      progress_(std::move(progress)),
      progress_event_(std::move(progress_event)) {}

void DeliveryRecorder::log(std::string_view text) const {
    if (log_) log_("[" + operation_id_ + "] " + std::string(text));
}

InstallSnapshot DeliveryRecorder::set(InstallState state, std::string_view current_file, std::int64_t done,
                                      std::optional<std::int64_t> total, std::string_view error_kind,
                                      std::string_view error) {
    return persist(state, current_file, done, total, error_kind, error, false);
}

InstallSnapshot DeliveryRecorder::fail(const std::exception& error) {
    // A failure clears the current file and byte counts.
    return set(InstallState::FAILED, {}, 0, std::nullopt, classify_error(error), error.what());
}

InstallSnapshot DeliveryRecorder::persist(InstallState state, std::string_view current_file, std::int64_t done,
                                          std::optional<std::int64_t> total, std::string_view error_kind,
                                          std::string_view error, bool progress_only) {
    InstallSnapshot snapshot;
    snapshot.state = state;
    snapshot.operation_id = operation_id_;
    snapshot.instance_id = instance_id_;
    snapshot.current_file = std::string(current_file);
    // A negative done is stored as 0, and a total is kept only when positive, so 0 leaves
    // bytes_total empty.
    snapshot.bytes_done = std::max<std::int64_t>(done, 0);
    if (total && *total > 0) snapshot.bytes_total = total;
    snapshot.error_kind = std::string(error_kind);
    snapshot.error = std::string(error);
    snapshot.updated_at = unix_seconds();

    // Downloading and verifying alternate for every file; between them only bytes and names move.
    auto transferring = [](InstallState s) { return s == InstallState::DOWNLOADING || s == InstallState::VERIFYING; };
    const auto now = std::chrono::steady_clock::now();
    // A write is skipped only for a progress event between two transfer states inside a positive
    // interval. With 500 ms, a write at 0 ms drops an event at 200 ms and writes one at 600 ms;
    // set(APPLYING) is always written. A skipped call leaves last_write_ alone, so the interval
    // counts from the last real write.
    if (progress_only && last_state_ && transferring(*last_state_) && transferring(state) &&
        progress_interval_.count() > 0 && now - last_write_ < progress_interval_)
        return snapshot;
    core::atomic_json(core::checked_path(game_dir_, DELIVERY_STATE), snapshot_json(snapshot));
    // These are updated only after the write succeeds; if atomic_json throws, the throttle still
    // refers to the previous write.
    last_state_ = state;
    last_write_ = now;
    return snapshot;
}

void DeliveryRecorder::emit_progress(std::string_view phase, const std::optional<std::string>& current_file,
                                     std::int64_t done, std::int64_t total, int attempt) {
    // Persisting runs before the callbacks, so a write failure stops them from running.
    if (std::optional<InstallState> state = state_of_phase(phase))
        persist(*state, current_file.value_or(""), done, total > 0 ? std::optional(total) : std::nullopt, {}, {}, true);
    // The callback never gets a zero total: with an unknown total, done 0 is sent as (0,1) and
    // done 300 as (300,300).
    if (progress_) progress_(done, total > 0 ? total : std::max<std::int64_t>(done, 1));
    if (progress_event_) {
        DownloadProgress event;
        event.operation_id = operation_id_;
        event.instance_id = instance_id_;
        event.phase = std::string(phase);
        event.current_file = current_file;
        event.bytes_done = done;
        if (total > 0) event.bytes_total = total;
        event.sampled_at = monotonic_seconds();
        event.attempt = attempt;
        progress_event_(event);
    }
}

std::optional<InstallSnapshot> DeliveryRecorder::stored() const {
    try {
        // A missing file answers nothing, and a file over STATE_FILE_LIMIT is expected to throw
        // here, which the catch also turns into nothing.
        std::optional<std::string> text = read_owned_file(game_dir_, DELIVERY_STATE, STATE_FILE_LIMIT);
        if (!text) return std::nullopt;
        return snapshot_from_json(core::parse_json(*text));
    } catch (const std::exception&) {
        return std::nullopt;  // an unreadable state reads as none
    }
}

}  // namespace korva::delivery
