#pragma once
// The transfer speed of each operation, a moving figure over its last eight network samples so
// that a long download forgets how it started.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace korva::ui::platform {

class TransferSpeed {
public:
    static constexpr std::size_t MAX_SAMPLES = 8;

    // Adds a sample of the operation (seconds of a monotonic clock, bytes done) and answers the
    // bytes per second across the samples kept: 0 with fewer than two, with a clock that did not
    // advance, or with fewer bytes at the end than at the start (a file started over).
    double add(const std::string& operation_id, double seconds, std::int64_t bytes);
    // How many samples the operation has kept.
    std::size_t samples(const std::string& operation_id) const;

private:
    std::map<std::string, std::deque<std::pair<double, std::int64_t>>> samples_;
};

}  // namespace korva::ui::platform
