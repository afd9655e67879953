#pragma once
// Named steps at which a test build can end the process on the spot, the way a crash or a power
// cut would, so that tests can show what recovery finds afterwards. Without test hooks a fault
// point compiles to nothing.

#include <string_view>

namespace korva::core {

#ifdef KORVA_TEST_HOOKS

// The exit status of a process that stopped at a fault point.
inline constexpr int FAULT_EXIT_STATUS = 86;

// Ends the process with _Exit(FAULT_EXIT_STATUS) when `name` is the armed point and this is its
// armed hit. Nothing is unwound or flushed: files stay exactly as a crash would leave them.
void fault_point(std::string_view name);

// Arms `name` to fire at its `occurrence`-th hit (counting from 1) in this process, replacing any
// earlier arming. Without a call, the environment variable KORVA_FAULT_POINT arms the process
// from outside, as "name" or "name#occurrence".
void arm_fault_point(std::string_view name, int occurrence = 1);

#else

inline void fault_point(std::string_view) {}

#endif

}  // namespace korva::core
