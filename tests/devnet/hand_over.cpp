// The launcher's hand-over in a process of its own, as a launcher that accepted an update does
// it: starts the update job for <executable> with <downloaded> from <updates directory>, then
// exits like the launcher quitting, which lets the job's helper go on.
//   korva-test-hand-over <updates directory> <downloaded> <executable>

#include <unistd.h>

#include <exception>
#include <iostream>

#include "core/path_text.h"
#include "selfupdate/job.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: korva-test-hand-over <updates directory> <downloaded> <executable>\n";
        return 2;
    }
    try {
        korva::selfupdate::start_update(korva::core::path_from_utf8(argv[1]), korva::core::path_from_utf8(argv[2]),
                                        korva::core::path_from_utf8(argv[3]), ::getpid());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "korva-test-hand-over: " << error.what() << "\n";
        return 1;
    }
}
