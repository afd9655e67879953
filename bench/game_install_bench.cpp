// Installing a game version (100 libraries, 4,000 asset objects) where players are: through a
// slow network of each round trip and a bandwidth cap, with 8, 16 and 32 downloads at once,
// beside `curl --parallel` fetching the same URLs with as many at once, measured in the same run.
//
//   korva-bench-game-install [--rtt 40,120] [--rate 100] [--asset-kib 8] [--library-kib 256]
//                            [--workers 8,16,32]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "launch/game_installer.h"
#include "slow_link.h"
#include "support/game_mirror.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using korva::bench::Clock;
using korva::bench::seconds_since;

// Defaults for each setting; a matching flag replaces a value.
struct Options {
    std::vector<int> round_trips{40, 120};
    double megabits = 100;
    std::size_t asset_kib = 8;
    std::size_t library_kib = 256;
    std::vector<int> workers{8, 16, 32};
};

// Reads flags as name–value pairs. A trailing flag with no value is ignored, and an unknown name
// exits with status 2.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--rtt") {
            options.round_trips = korva::bench::parse_list(value);
        } else if (name == "--rate") {
            options.megabits = std::atof(value.c_str());
        } else if (name == "--asset-kib") {
            options.asset_kib = std::strtoul(value.c_str(), nullptr, 10);
        } else if (name == "--library-kib") {
            options.library_kib = std::strtoul(value.c_str(), nullptr, 10);
        } else if (name == "--workers") {
            options.workers = korva::bench::parse_list(value);
        } else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            std::exit(2);
        }
    }
    return options;
}

// Time and request/connection counts for one install of ours.
struct Install {
    double seconds = 0;
    std::size_t requests = 0;
    std::size_t connections = 0;
};

// The mirror's and the network's counts only grow, so they are read before and after and
// differenced. The timer includes building the installer.
Install install(const korva::test::GameMirror& mirror, const korva::bench::SlowNetwork& network, const fs::path& game,
                int workers) {
    const std::size_t requests = mirror.requests(), connections = network.connections();
    const auto start = Clock::now();
    korva::launch::GameInstaller installer(game, network.transport(), workers);
    installer.install_version("1.20.1", {});
    Install run;
    run.seconds = seconds_since(start);
    run.requests = mirror.requests() - requests;
    run.connections = network.connections() - connections;
    return run;
}

// Runs from inside `out` because the config names outputs by bare number. The downloads are
// removed afterwards so they do not pile up between runs.
double curl_parallel(const korva::test::TlsBench& bench, const korva::bench::SlowNetwork& network,
                     const fs::path& config, const fs::path& dir, int parallel) {
    const fs::path out = dir / "curl";
    fs::create_directories(out);
    const double seconds = korva::bench::timed_shell(
        "cd " + korva::bench::quoted(out) + " && curl --no-progress-meter --parallel --parallel-max " +
        std::to_string(parallel) + " --cacert " + bench.ca_file().string() + network.curl_resolve() + " -K " +
        config.string());
    fs::remove_all(out);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as it is measured
    korva::test::TlsBench bench;
    bench.serve_like_a_cdn(64);
    korva::test::GameMirror mirror(bench);
    // 2 fixed plain libraries + 96 + the two native ones that apply here: 100 installed libraries.
    mirror.publish_version({.id = "1.20.1",
                            .extra_libraries = 96,
                            .asset_objects = 4000,
                            .asset_bytes = options.asset_kib * 1024,
                            .library_bytes = options.library_kib * 1024,
                            .edit = {}});
    korva::test::TempDir dir;

    // The URL list of the baseline: what one install of ours requests, in its order.
    fs::path config = dir / "curl.cfg";
    // Bytes actually installed, used to compute each shape's transfer time.
    std::uint64_t total_bytes = 0;
    {
        // One unthrottled install first, so the baseline's URL list is exactly what an install of
        // ours requests, in its order.
        korva::bench::SlowNetwork direct(mirror.transport(), {});
        install(mirror, direct, dir / "game", korva::launch::DOWNLOAD_WORKERS);
        for (const auto& entry : fs::recursive_directory_iterator(dir / "game"))
            if (entry.is_regular_file()) total_bytes += entry.file_size();
        fs::remove_all(dir / "game");
        std::ofstream out(config);
        std::size_t n = 0;
        for (const std::string& path : mirror.requested_paths())
            out << "url = \"https://" << path << "\"\noutput = \"" << n++ << "\"\n";
        std::printf("fixture: %zu requests, %.0f MB installed\n", n, static_cast<double>(total_bytes) / 1e6);
    }

    for (const int rtt : options.round_trips) {
        // The shape is given half the round trip in microseconds: 120 ms becomes 60,000 µs.
        korva::bench::SlowNetwork network(mirror.transport(), {std::chrono::microseconds(rtt * 500), options.megabits});
        // Seconds the cap alone needs for every installed byte, for example 80 MB at 100 Mbit/s
        // takes 6.4 s.
        const double transfer = static_cast<double>(total_bytes) * 8 / (options.megabits * 1e6);
        std::printf("-- %s (transfer alone %.1f s)\n", network.shape().describe().c_str(), transfer);
        for (const int workers : options.workers) {
            // Curl runs first, then ours with the same concurrency. The game folder is removed
            // after each run so every install starts empty.
            const double curl = curl_parallel(bench, network, config, dir.path(), workers);
            const Install ours = install(mirror, network, dir / "game", workers);
            fs::remove_all(dir / "game");
            // Only the 8-at-once line carries a goal; the default count is also marked.
            std::printf(
                "%2d at once%s: ours %.2f s, curl --parallel-max %d %.2f s, ratio %.2f%s; %zu requests on %zu "
                "connections\n",
                workers, workers == korva::launch::DOWNLOAD_WORKERS ? " (the default)" : "", ours.seconds, workers,
                curl, ours.seconds / curl, workers == 8 ? " (goal <= 1.2)" : "", ours.requests, ours.connections);
        }
    }
    return 0;
}
