#pragma once
// Running code the way a worker thread with a small stack would (Windows gives threads 1 MiB),
// and documents built to exhaust such a stack.

#include <cstddef>
#include <functional>
#include <string>

namespace korva::test {

inline constexpr std::size_t SMALL_STACK_BYTES = std::size_t(1) << 20;

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it; an exception it
// throws is thrown again here.
void run_on_small_stack(const std::function<void()>& work, std::size_t stack_bytes = SMALL_STACK_BYTES);

// JSON text nesting `depth` arrays and objects alternately around `inner`: [{"a":[{"a":…}]}].
std::string deep_json(std::size_t depth, const std::string& inner = "0");

}  // namespace korva::test
