// Snapshots, restores and the listing of the player's own instances, each beside a baseline
// measured in the same run on the same files with a warm page cache: a snapshot beside Info-ZIP's
// `zip -r -1` of the same folders, a restore beside `unzip`, the peak memory of both (each in a
// process of its own, also for an instance holding one 1 GiB file), and the listing of a store of
// many instances beside `ls -R` of it. Times are the median of the runs; the writeback of the
// previous run is flushed before each timed one. Processor times are shown too, since on a
// machine shared with other work the wall times of a parallel program and a serial one move
// differently.
//
//   korva-bench-instances [--quick] [--dir FOLDER]
//
// The fixture (about 2 GB in about 10,000 files; --quick: a twentieth) is written below FOLDER
// (the build tree's bench-data by default) and removed at the end.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core/process.h"
#include "instance_fixture.h"
#include "instances/backup_service.h"
#include "instances/instance_store.h"

namespace {

namespace fs = std::filesystem;
using korva::bench::Clock;
using korva::bench::median;
using korva::bench::quoted;
using korva::bench::seconds_since;
using korva::bench::timed_shell;
using korva::bench::warm;
using korva::instances::BackupService;
using korva::instances::InstanceService;

constexpr int RUNS = 3;
constexpr int LIST_RUNS = 5;

long own_max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Child mode: one snapshot or one restore, then its wall time, peak memory and what it made.
int run_child(char** argv) {
    const std::string action = argv[2];
    const InstanceService store(argv[3]);
    const BackupService backups(store, 20);
    try {
        const auto start = Clock::now();
        std::string made;
        if (action == "snapshot")
            made = backups.create(argv[4]).filename().string();
        else
            made = backups.restore_copy(argv[4], argv[5]).id;
        const double elapsed = seconds_since(start);
        std::printf("%.6f %ld %s\n", elapsed, own_max_rss_kib(), made.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s failed: %s\n", action.c_str(), error.what());
        return 1;
    }
}

// The machine's load averages: other work running beside the benchmark shows in its figures.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return in ? one + " (1 min), " + five + " (5 min)" : "unknown";
}

struct ChildRun {
    double seconds = 0;
    long max_rss_kib = 0;
    std::string made;
};

ChildRun run_in_child(const char* self, std::vector<std::string> args) {
    args.insert(args.begin(), {self, "--child"});
    const korva::core::RunResult result = korva::core::run_captured(args, std::chrono::minutes(30));
    ChildRun run;
    char made[256] = {};
    if (result.exit_code != 0 ||
        std::sscanf(result.output.c_str(), "%lf %ld %255s", &run.seconds, &run.max_rss_kib, made) != 3) {
        std::fprintf(stderr, "child failed: %s\n", result.errors.c_str());
        std::exit(1);
    }
    run.made = made;
    return run;
}

// What `zip` is given: the snapshot's folders and single files that exist in the instance.
std::string captured_arguments(const fs::path& instance) {
    std::string arguments;
    for (std::string_view name : korva::instances::SNAPSHOT_DIRS)
        if (fs::exists(instance / name)) arguments += " '" + std::string(name) + "'";
    for (std::string_view name : korva::instances::SNAPSHOT_FILES)
        if (fs::exists(instance / name)) arguments += " '" + std::string(name) + "'";
    return arguments;
}

// The processor time of every child process waited for so far (a shell's children included).
double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A series of runs: their wall times, the processor time they used and, for a baseline, its wall
// time with the sync that makes its output durable (ours syncs before it answers).
struct Series {
    std::vector<double> wall, cpu, synced;
};

// Runs a baseline command, then flushes what it wrote.
void run_baseline(Series& series, const std::string& command) {
    const double cpu = children_cpu_seconds();
    series.wall.push_back(timed_shell(command));
    series.cpu.push_back(children_cpu_seconds() - cpu);
    const auto start = Clock::now();
    ::sync();
    series.synced.push_back(series.wall.back() + seconds_since(start));
}

ChildRun run_ours(Series& series, const char* self, const std::vector<std::string>& args) {
    const double cpu = children_cpu_seconds();
    ChildRun run = run_in_child(self, args);
    series.wall.push_back(run.seconds);
    series.cpu.push_back(children_cpu_seconds() - cpu);
    return run;
}

void print_pair(const char* what, const Series& ours, const char* baseline_name, const Series& baseline, double goal) {
    std::printf(
        "%-9s korva %7.3f s (cpu %7.3f s)   %-9s %7.3f s (cpu %7.3f s; + sync %7.3f s)   ratio %.2f (goal "
        "<= %.1f)\n",
        what, median(ours.wall), median(ours.cpu), baseline_name, median(baseline.wall), median(baseline.cpu),
        median(baseline.synced), median(ours.wall) / median(baseline.wall), goal);
}

struct Measured {
    std::string snapshot;  // the file name of the last snapshot made
    long snapshot_rss = 0;
    long restore_rss = 0;
};

// Snapshots of `id` beside `zip`, then restores of one of them beside `unzip`; prints both.
Measured snapshot_and_restore(const char* self, const fs::path& data, const InstanceService& store,
                              const std::string& id, int runs, bool print) {
    const fs::path instance = store.path_for(id);
    const fs::path backups = instance / korva::instances::MANIFEST_COPIES;
    const fs::path zip_out = data / "baseline.zip";
    const fs::path unzip_out = data / "unzipped";
    Measured measured;
    Series ours, baseline;
    for (int i = 0; i < runs; ++i) {
        fs::remove(zip_out);
        ::sync();
        run_baseline(baseline,
                     "cd " + quoted(instance) + " && zip -r -1 -q " + quoted(zip_out) + captured_arguments(instance));
        if (!measured.snapshot.empty()) fs::remove(backups / measured.snapshot);
        const ChildRun run = run_ours(ours, self, {"snapshot", store.root().string(), id});
        measured.snapshot = run.made;
        measured.snapshot_rss = std::max(measured.snapshot_rss, run.max_rss_kib);
    }
    if (print) {
        std::printf("snapshot sizes: korva %.1f MiB, zip %.1f MiB\n",
                    fs::file_size(backups / measured.snapshot) / 1048576.0, fs::file_size(zip_out) / 1048576.0);
        print_pair("snapshot", ours, "zip -r -1", baseline, 0.7);
    }
    fs::remove(zip_out);
    ours = {};
    baseline = {};
    for (int i = 0; i < runs; ++i) {
        fs::remove_all(unzip_out);
        ::sync();
        run_baseline(baseline, "unzip -q " + quoted(backups / measured.snapshot) + " -d " + quoted(unzip_out));
        const ChildRun run = run_ours(ours, self, {"restore", store.root().string(), id, measured.snapshot});
        measured.restore_rss = std::max(measured.restore_rss, run.max_rss_kib);
        store.remove(run.made);
    }
    fs::remove_all(unzip_out);
    if (print) print_pair("restore", ours, "unzip", baseline, 1.0);
    return measured;
}

void measure_listing(const fs::path& data, int instances, int mods) {
    const InstanceService store(data / "listing");
    korva::bench::fill_listing_store(store, instances, mods);
    warm(store.root());
    if (store.list().size() != static_cast<std::size_t>(instances)) std::fprintf(stderr, "listing misses instances\n");
    std::vector<double> ours, baseline;
    for (int i = 0; i < LIST_RUNS; ++i) {
        const auto start = Clock::now();
        store.list();
        ours.push_back(seconds_since(start));
        baseline.push_back(timed_shell("ls -R " + quoted(store.root()) + " > /dev/null"));
    }
    std::printf(
        "list() of %d instances x %d mods (median of %d): korva %.4f s (goal < 0.1)   ls -R %.4f s   ratio %.2f\n",
        instances, mods, LIST_RUNS, median(ours), median(baseline), median(ours) / median(baseline));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "--child") return run_child(argv);
    bool quick = false;
    fs::path folder = KORVA_BENCH_DATA;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "--dir" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--dir FOLDER]\n", argv[0]);
            return 2;
        }
    }
    const fs::path data = fs::absolute(folder) / "instances-bench";
    fs::remove_all(data);
    fs::create_directories(data);
    std::printf("cores: %u, load average %s\n", std::thread::hardware_concurrency(), load_average().c_str());

    korva::bench::FixtureShape shape;
    if (quick) {
        shape.mods /= 20;
        shape.configs /= 20;
        shape.region_total /= 20;
    }
    const InstanceService store(data / "store");
    const std::string played = store.create("Played", "1.20.1", "fabric", "0.15.11").id;
    std::size_t files = 0;
    auto start = Clock::now();
    const std::uint64_t bytes = korva::bench::fill_played_instance(store.path_for(played), shape, files);
    std::printf("fixture: %zu files, %.1f MiB, written in %.1f s\n", files, bytes / 1048576.0, seconds_since(start));

    warm(store.path_for(played));
    std::printf("times: median of %d runs, warm page cache\n", RUNS);
    const Measured normal = snapshot_and_restore(argv[0], data, store, played, RUNS, true);

    // The same instance's little files beside one huge file: memory must not follow the file size.
    korva::bench::FixtureShape small = shape;
    small.mods = 3;
    small.configs = 30;
    small.region_total = 0;
    const std::string huge = store.create("Huge", "1.20.1", "fabric", "0.15.11").id;
    korva::bench::fill_played_instance(store.path_for(huge), small, files);
    const std::uint64_t huge_size = (quick ? 64ull : 1024ull) * 1024 * 1024;
    korva::bench::FastRandom random(3);
    korva::bench::write_fixture_file(store.path_for(huge) / "saves/Big/region/r.0.0.mca", huge_size,
                                     korva::bench::Content::region, random);
    warm(store.path_for(huge));
    const Measured big = snapshot_and_restore(argv[0], data, store, huge, 1, false);
    std::printf(
        "peak RSS (goal < 64 MiB): snapshot %.1f MiB, restore %.1f MiB; with one %llu MiB file: "
        "snapshot %.1f MiB, restore %.1f MiB\n",
        normal.snapshot_rss / 1024.0, normal.restore_rss / 1024.0, static_cast<unsigned long long>(huge_size >> 20),
        big.snapshot_rss / 1024.0, big.restore_rss / 1024.0);

    measure_listing(data, quick ? 10 : 100, 300);
    std::printf("load average at the end: %s\n", load_average().c_str());
    fs::remove_all(data);
    return 0;
}
