#pragma once
// The update lock handed from the launcher to its update helper without a gap: the launcher that
// starts the helper keeps the lock of the updates directory until it exits, and the helper,
// which waits for that exit anyway, takes the lock only then. So no second job, check or
// download can slip in between them; only a short look by another launcher (a check at its
// start) can hold the lock at that moment, and the helper tries past it.

#include <chrono>
#include <exception>
#include <filesystem>

#include "core/update_lock.h"

namespace korva::selfupdate {

// How long the helper tries to take the lock after the launcher has exited.
inline constexpr auto LOCK_TAKEOVER = std::chrono::seconds(30);

// Keeps `lock` held until this process exits.
void hold_until_exit(core::UpdateLock lock);

// Takes the lock of `root`, trying again while someone else holds it for up to `patience`;
// then throws the lock's busy error.
core::UpdateLock take_over_lock(const std::filesystem::path& root, std::chrono::milliseconds patience = LOCK_TAKEOVER);

// Whether `error` is the update lock's refusal because someone else holds it.
bool lock_busy(const std::exception& error);

}  // namespace korva::selfupdate
