// One update of a game directory in a process of its own, for the kill campaign to stop at a
// fault point or at a random moment.
//
//   korva-delivery-sync-child <game dir> <manifest url> <CA file> <host=address>...

#include <cstdio>
#include <string>

#include "delivery/modpack_updater.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <game dir> <manifest url> <CA file> <host=address>...\n", argv[0]);
        return 2;
    }
    korva::delivery::UpdaterOptions options;
    options.transport.extra_ca_file = argv[3];
    for (int i = 4; i < argc; ++i) {
        const std::string pin = argv[i];
        const std::size_t equals = pin.find('=');
        options.transport.pins[pin.substr(0, equals)] = pin.substr(equals + 1);
    }
    options.sleep = [](std::chrono::milliseconds) {};
    try {
        korva::delivery::ModpackUpdater updater(
            argv[1], [](const std::string&) {}, {}, {}, "world", options);
        updater.update_if_needed(argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
