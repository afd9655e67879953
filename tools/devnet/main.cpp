// korva-devnet [--data-dir DIR] [--address-prefix 127.42.0.] [--pace BYTES_PER_SECOND]
//              [--launcher EXE] [--packaged-launcher] [--quiet]
// Runs the local stand-in of the network until it is stopped (Ctrl+C, SIGTERM, or "quit" on
// standard input). "publish" on standard input, or SIGUSR1, publishes the next modpack release,
// signs the next world catalogue and offers the next launcher release;
// "mod-update", or SIGUSR2, a newer version of a mod on the stand-in's Modrinth.
// Launcher releases are made of EXE (by default the korva-launcher beside this program);
// --packaged-launcher has the network file tell a development build to act as the packaged
// executable, which hands a downloaded release to the update job.
//
// korva-devnet --java-for-worlds PROJECTS_JSON
// Without Java 21 on this machine, has the launcher whose catalog is PROJECTS_JSON start the
// stand-in's worlds with Java 17 (their java_major), then exits.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/java_discovery.h"
#include "devnet/devnet.h"
#include "devnet/launcher_catalog.h"

namespace {

using korva::devnet::Devnet;

struct Arguments {
    korva::devnet::DevnetOptions options;
    bool quiet = false;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "korva-devnet: " << problem << "\n"
              << "usage: korva-devnet [--data-dir DIR] [--address-prefix 127.42.0.] [--pace BYTES_PER_SECOND] "
                 "[--launcher EXE] [--packaged-launcher] [--quiet]\n"
                 "       korva-devnet --java-for-worlds PROJECTS_JSON\n";
    std::exit(2);
}

Arguments parse(int argc, char** argv) {
    Arguments parsed;
    parsed.options.pack_bytes_per_second = 4 * 1024 * 1024;
    std::error_code unknown;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (!unknown) parsed.options.launcher_executable = self.parent_path() / "korva-launcher";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--data-dir") {
            parsed.options.data_dir = value();
        } else if (arg == "--address-prefix") {
            parsed.options.address_prefix = value();
            if (parsed.options.address_prefix.rfind("127.", 0) != 0 || parsed.options.address_prefix.back() != '.')
                usage("the address prefix must be a loopback prefix ending in a dot, such as 127.42.0.");
        } else if (arg == "--pace") {
            try {
                parsed.options.pack_bytes_per_second = std::stoll(value());
            } catch (const std::exception&) {
                usage("--pace takes a whole number of bytes per second");
            }
        } else if (arg == "--launcher") {
            parsed.options.launcher_executable = value();
        } else if (arg == "--packaged-launcher") {
            parsed.options.packaged_launcher = true;
        } else if (arg == "--quiet") {
            parsed.quiet = true;
        } else {
            usage("unknown argument " + arg);
        }
    }
    return parsed;
}

void print_banner(const Devnet& devnet) {
    std::cout << "KORVA devnet is up (pid " << ::getpid() << ").\n\n"
              << "Demo accounts (sign in with the name or the e-mail):\n";
    for (const auto& account : devnet.accounts())
        std::cout << "  " << account.nick << "  /  " << account.email << "  password: " << account.password
                  << (account.is_admin ? "  (administrator: may enter closed worlds)" : "") << "\n";
    std::cout << "\nGame servers:\n";
    for (const auto& server : devnet.game_servers())
        std::cout << "  " << server.world_id << "  " << server.address << "  -> " << server.listen << "\n";
    std::cout << "\nModpack release " << devnet.release() << " is published. Type \"publish\" (or send SIGUSR1 to pid "
              << ::getpid()
              << ") to publish the next one; \"mod-update\" (or SIGUSR2) publishes a newer Korva Minimap\n"
              << "on the stand-in's Modrinth; \"quit\" or Ctrl+C stops.\n"
              << "\nPoint a development build of the launcher at it:\n"
              << "  KORVA_DEVNET_FILE=" << devnet.network_file().string() << "\n"
              << "World feed for launcher.json's worldsFeedUrl: " << devnet.feed_url() << "\n"
              << "Signed world catalogue " << devnet.catalogue_sequence() << ": " << devnet.catalogue_url()
              << " (its key is in the network file)\n"
              << "Launcher release " << devnet.launcher_release()
              << " is offered to `korva-launcher --core` (its release key is in the network file)\n"
              << std::endl;
}

// The stand-in's worlds name game 1.21.1, for which the launcher asks Java 21; the stand-in's
// game runs on 17 as well.
int set_java_for_worlds(const std::string& projects_file) {
    if (std::optional<std::filesystem::path> java = korva::app::find_java(21)) {
        std::cout << "Java 21 found (" << java->string() << "): the launcher's catalog is left as it is." << std::endl;
        return 0;
    }
    try {
        const bool changed = korva::devnet::set_world_java(
            projects_file, {korva::devnet::FILE_FORM_WORLD, korva::devnet::ARCHIVE_FORM_WORLD}, 17);
        std::cout << "No Java 21 here: the stand-in's worlds start with Java 17 (java_major in " << projects_file
                  << (changed ? ")." : ", already set).") << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "korva-devnet: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--java-for-worlds") {
        if (argc != 3) usage("--java-for-worlds takes the launcher's projects.json and nothing else");
        return set_java_for_worlds(argv[2]);
    }
    Arguments arguments = parse(argc, argv);
    std::mutex print;
    if (!arguments.quiet)
        arguments.options.log = [&print](const std::string& line) {
            std::lock_guard lock(print);
            std::cout << line << std::endl;
        };

    // Signals are taken by one thread; every thread the stand-in starts inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&signals, number);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<Devnet> devnet;
    try {
        devnet = std::make_unique<Devnet>(arguments.options);
    } catch (const std::exception& e) {
        std::cerr << "korva-devnet: cannot start: " << e.what() << std::endl;
        return 1;
    }
    print_banner(*devnet);

    std::mutex alive;  // held while the stand-in is used or stopped
    auto publish = [&] {
        std::lock_guard hold(alive);
        if (!devnet) return;
        int release = devnet->publish_release();
        std::lock_guard lock(print);
        std::cout << "Published modpack release " << release << ", world catalogue " << devnet->catalogue_sequence()
                  << " and launcher release " << devnet->launcher_release() << "." << std::endl;
    };
    auto publish_mod = [&] {
        std::lock_guard hold(alive);
        if (!devnet) return;
        const std::string number = devnet->publish_mod_update();
        std::lock_guard lock(print);
        std::cout << "Published Korva Minimap " << number << " on the stand-in's Modrinth." << std::endl;
    };
    // Commands from standard input; at its end the stand-in keeps running until a signal.
    std::thread([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "publish") {
                publish();
            } else if (line == "mod-update") {
                publish_mod();
            } else if (line == "quit" || line == "exit") {
                ::kill(::getpid(), SIGTERM);
                return;
            } else if (!line.empty()) {
                std::lock_guard lock(print);
                std::cout << "Commands: publish, mod-update, quit" << std::endl;
            }
        }
    }).detach();

    for (;;) {
        int number = 0;
        if (sigwait(&signals, &number) != 0) continue;
        if (number == SIGUSR1) {
            publish();
            continue;
        }
        if (number == SIGUSR2) {
            publish_mod();
            continue;
        }
        break;
    }
    std::cout << "KORVA devnet stopping." << std::endl;
    {
        std::lock_guard hold(alive);
        devnet.reset();
    }
    std::cout.flush();
    std::_Exit(0);  // the stdin reader may still be blocked in getline
}
