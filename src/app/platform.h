#pragma once
// What differs between Windows, macOS and Linux outside the file-system safety layer: the ids
// the release check sends, how the launcher's own children are started, and opening a folder
// for the player.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/process.h"

namespace korva::app {

// "windows", "macos", or "linux" for every other system.
std::string platform_id();

// "arm64" on an ARM machine, "x64" on every other one.
std::string architecture_id();
// The same rule for a given machine name (as uname or the OS reports it).
std::string architecture_for_machine(std::string_view machine);

// The options every non-interactive child of the launcher starts with: on Windows no console
// window (CREATE_NO_WINDOW plus `additional_flags`, shown hidden); nothing special elsewhere.
core::ProcessOptions hidden_process_kwargs(std::uint32_t additional_flags = 0);

// The directory an XDG base directory variable (XDG_DATA_HOME, XDG_CONFIG_HOME, ...) names, or
// nothing when it is unset, empty or not an absolute path: such a value counts as unset.
std::optional<std::filesystem::path> xdg_directory(std::string_view variable);

// Shows a directory in the system's file manager without waiting for it.
void open_in_file_manager(const std::filesystem::path& path);

// Runs `work` on a thread of its own and answers its result (or its exception) through the
// future. Unlike std::async, dropping the future does not wait for the work: a window thread
// that asks for a Java probe never blocks on it.
template <class Work>
auto run_in_background(Work work) -> std::future<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    std::promise<Result> promise;
    std::future<Result> future = promise.get_future();
    std::thread([work = std::move(work), promise = std::move(promise)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                promise.set_value();
            } else {
                promise.set_value(work());
            }
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    }).detach();
    return future;
}

}  // namespace korva::app
