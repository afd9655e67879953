/*
 * Keeps up to eight samples per operation and works out the speed from the oldest and newest of
 * them.
 */
#include "ui/platform/transfer_speed.h"

namespace korva::ui::platform {

double TransferSpeed::add(const std::string& operation_id, double seconds, std::int64_t bytes) {
    auto& kept = samples_[operation_id];
    kept.emplace_back(seconds, bytes);
    while (kept.size() > MAX_SAMPLES) kept.pop_front();
    if (kept.size() < 2) return 0;
    const auto [first_time, first_bytes] = kept.front();
    const auto [last_time, last_bytes] = kept.back();
    if (last_time <= first_time || last_bytes < first_bytes) return 0;
    // Samples at 1 s with 0 bytes and at 3 s with 4194304 bytes give 2097152 bytes per second.
    return static_cast<double>(last_bytes - first_bytes) / (last_time - first_time);
}

std::size_t TransferSpeed::samples(const std::string& operation_id) const {
    const auto found = samples_.find(operation_id);
    return found == samples_.end() ? 0 : found->second.size();
}

}  // namespace korva::ui::platform
