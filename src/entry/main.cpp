/*
 * Picks the way in from the arguments: the update helper, the --core window, or the primary start.
 */
#include <string>
#include <vector>

#include "entry/core_entry.h"
#include "entry/primary_entry.h"
#include "entry/update_switches.h"
#include "selfupdate/job.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // Only the real arguments are matched, never argv[0].
    const auto given = [&arguments](const char* name) {
        for (std::size_t i = 1; i < arguments.size(); ++i)
            if (arguments[i] == name) return true;
        return false;
    };
    // The update job's helper: no application object, no window.
    if (given(korva::selfupdate::APPLY_UPDATE_SWITCH)) return korva::entry::run_apply_update(arguments);
    if (given("--core")) return korva::entry::core_main(argc, argv);
    return korva::entry::primary_main(argc, argv);
}
