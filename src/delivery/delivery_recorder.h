#pragma once
// Everything an update tells the outside world: its log lines, its progress callbacks and the
// persisted delivery state that the windows read. One recorder belongs to one updater and is
// used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "delivery/install_state.h"

namespace korva::delivery {

// Prints each log line to standard output: the log of an operation nobody watches.
void print_line(const std::string& line);

// The current time as whole seconds since the Unix epoch, as state files and snapshots record it.
std::int64_t unix_seconds();

class DeliveryRecorder {
public:
    DeliveryRecorder(std::filesystem::path game_dir, std::string operation_id, std::string instance_id, LogFunction log,
                     ProgressFunction progress, ProgressEventFunction progress_event);

    const std::string& operation_id() const { return operation_id_; }
    void adopt_operation_id(std::string id) { operation_id_ = std::move(id); }
    const std::string& instance_id() const { return instance_id_; }

    // Progress events of a transfer (downloading and verifying) are written at most once per
    // `interval`; any other state is always written at once. Zero writes every one.
    void set_progress_interval(std::chrono::milliseconds interval) { progress_interval_ = interval; }

    // "[<operation id>] <text>" to the log function.
    void log(std::string_view text) const;

    // Persists a state with the updater's ids and the current time and answers it.
    InstallSnapshot set(InstallState state, std::string_view current_file = {}, std::int64_t done = 0,
                        std::optional<std::int64_t> total = std::nullopt, std::string_view error_kind = {},
                        std::string_view error = {});
    // FAILED with the error's kind and text.
    InstallSnapshot fail(const std::exception& error);

    // A progress event of `phase`: the mapped state is persisted, then both callbacks run.
    void emit_progress(std::string_view phase, const std::optional<std::string>& current_file, std::int64_t done,
                       std::int64_t total, int attempt = 1);

    // The snapshot as stored, or nothing when the file is missing or not a valid snapshot.
    std::optional<InstallSnapshot> stored() const;

private:
    InstallSnapshot persist(InstallState state, std::string_view current_file, std::int64_t done,
                            std::optional<std::int64_t> total, std::string_view error_kind, std::string_view error,
                            bool progress_only);

    std::filesystem::path game_dir_;
    std::string operation_id_;
    std::string instance_id_;
    LogFunction log_;
    ProgressFunction progress_;
    ProgressEventFunction progress_event_;
    std::chrono::milliseconds progress_interval_{0};
    std::optional<InstallState> last_state_;
    std::chrono::steady_clock::time_point last_write_{};
};

}  // namespace korva::delivery
