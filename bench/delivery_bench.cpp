// A file-form modpack of many large and many small files served by a loopback TLS host: the
// first install and a no-op sync, each in a process of its own (so its peak memory is its own),
// beside the baselines measured in the same run: curl fetching the same URLs in one process
// (connection reuse) plus sha256sum of what it fetched, and sha256sum of the installed files.
// Then what the durable progress writes and the sync journal writes cost.
//
// With --rtt, the same install, no-op and curl baselines go through a slow network of those round
// trips (milliseconds, comma-separated) and that bandwidth cap instead, and the manifest check
// beside one curl request for the manifest.
//
//   korva-bench-delivery [large-count=300] [large-MiB=4] [small-count=2000] [small-KiB=4]
//                        [--rtt 40,120 [--rate 100]]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core/hasher.h"
#include "core/json.h"
#include "core/process.h"
#include "delivery/file_sync.h"
#include "delivery/modpack_updater.h"
#include "delivery/sync_journal.h"
#include "slow_link.h"
#include "support/filler_bytes.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace {

namespace fs = std::filesystem;
using korva::bench::Clock;
using korva::bench::seconds_since;
using korva::bench::timed_shell;
// Length of each file's repeating block. The block is made this long, and both the digest and the
// served bytes step through a file in pieces of this size.
constexpr std::size_t PATTERN = 4096;
// Largest piece the CDN handler hands to the sink in one call.
constexpr std::size_t CHUNK = 64 * 1024;

// One file of the fixture: its path inside the game folder, its size, and the sha256 that goes
// into the manifest.
struct BenchFile {
    std::string path;
    std::size_t size = 0;
    std::string block;  // the file is this block repeated
    std::string sha256;
};

// Hashes the bytes the server will send without building the file: one update per 4096-byte step,
// cut short at the end. For example, size 10,000 gives updates of 4096, 4096 and 1808 bytes.
std::string digest_of(const BenchFile& file) {
    korva::core::Hasher hasher;
    for (std::size_t done = 0; done < file.size; done += PATTERN)
        hasher.update(std::string_view(file.block).substr(0, std::min(PATTERN, file.size - done)));
    return hasher.hex_digest();
}

// Child mode: one update, then its wall time and peak memory on standard output.
int run_child(int argc, char** argv) {
    // Arguments come in the order install() passes them: game folder, manifest URL, CA file,
    // progress interval in milliseconds, then host=address pins.
    korva::delivery::UpdaterOptions options;
    options.transport.extra_ca_file = argv[4];
    options.progress_interval = std::chrono::milliseconds(std::atoi(argv[5]));
    for (int i = 6; i < argc; ++i) {
        const std::string pin = argv[i];
        // The text before the first '=' is the host and the rest is its address.
        options.transport.pins[pin.substr(0, pin.find('='))] = pin.substr(pin.find('=') + 1);
    }
    // The clock starts before the updater is built, so its setup counts toward the wall time.
    const auto start = Clock::now();
    try {
        korva::delivery::ModpackUpdater updater(
            argv[2], [](const std::string&) {}, {}, {}, "bench", options);
        updater.update_if_needed(argv[3]);
    } catch (const std::exception& error) {
        // A failure exits with 1, which install() reports as a failed child.
        std::fprintf(stderr, "update failed: %s\n", error.what());
        return 1;
    }
    const double elapsed = seconds_since(start);
    rusage usage{};
    // RUSAGE_SELF covers only this child, so the peak memory belongs to this one update.
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // Three numbers separated by spaces; install() reads them back with "%lf %ld %lf", so the two
    // formats must stay in step.
    std::printf("%.6f %ld %.6f\n", elapsed, usage.ru_maxrss, seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime));
    return 0;
}

// Stays all zeros when the child fails, and the printed ratios then use those zeros.
struct ChildRun {
    double seconds = 0;
    long max_rss_kib = 0;
    double cpu_seconds = 0;
};

// Runs this same executable with --child, so each update has its own process, peak memory and
// processor time, under a 30-minute limit.
ChildRun install(const char* self, const fs::path& game, const std::string& url,
                 const korva::core::TransportOptions& transport, int interval_ms) {
    std::vector<std::string> args{
        self, "--child", game.string(), url, transport.extra_ca_file.string(), std::to_string(interval_ms)};
    // Pins travel as host=address arguments; run_child splits them back apart.
    for (const auto& [host, address] : transport.pins) args.push_back(host + "=" + address);
    const korva::core::RunResult result = korva::core::run_captured(args, std::chrono::minutes(30));
    ChildRun run;
    // A failure is reported but the run is still returned, so the benchmark goes on.
    if (result.exit_code != 0 ||
        std::sscanf(result.output.c_str(), "%lf %ld %lf", &run.seconds, &run.max_rss_kib, &run.cpu_seconds) != 3)
        std::fprintf(stderr, "child failed: %s\n", result.errors.c_str());
    return run;
}

// Writes a journal of `items` pending entries outside the timer, then times prepare_items over
// consecutive index batches. For example, 2300 items in batches of 1000 make three calls: 0–999,
// 1000–1999 and 2000–2299. A batch of 1 makes one call per item.
double journal_cost(std::size_t items, std::size_t batch) {
    korva::test::TempDir dir;
    korva::delivery::SyncJournal journal;
    for (std::size_t i = 0; i < items; ++i)
        journal.files.push_back({"mods/file-" + std::to_string(i) + ".jar", false, "pending", {}});
    korva::delivery::write_journal(dir.path(), journal);
    const auto start = Clock::now();
    for (std::size_t first = 0; first < items; first += batch) {
        std::vector<std::size_t> indices;
        for (std::size_t i = first; i < std::min(items, first + batch); ++i) indices.push_back(i);
        korva::delivery::prepare_items(dir.path(), journal, indices);
    }
    return seconds_since(start);
}

// The CDN handler holds `files` by reference, so the fixture must outlive the bench's servers.
struct Fixture {
    std::vector<BenchFile> files;
    std::uint64_t total_bytes = 0;
    korva::test::TlsBench bench;
    std::string manifest_url;
    fs::path curl_config;  // every file's URL, for the baseline
};

// Sequential curl in one process (one reused connection), then sha256sum of what it fetched.
struct Baseline {
    double fetch = 0, hash = 0;
    double total() const { return fetch + hash; }
};

// Runs inside `fetched` because the curl config names its outputs by bare index. `resolve` is
// appended right after the CA path, so it must carry its own leading space.
Baseline curl_baseline(const Fixture& fixture, const fs::path& dir, const std::string& resolve) {
    const fs::path fetched = dir / "curl";
    fs::create_directories(fetched);
    ::sync();
    Baseline baseline;
    baseline.fetch = timed_shell("cd " + korva::bench::quoted(fetched) + " && curl -s -S --cacert " +
                                 fixture.bench.ca_file().string() + resolve + " -K " + fixture.curl_config.string());
    baseline.hash = timed_shell("cd " + korva::bench::quoted(fetched) +
                                " && find . -type f -print0 | xargs -0 sha256sum > /dev/null");
    // Removes the downloads so the next baseline starts from an empty folder.
    fs::remove_all(fetched);
    return baseline;
}

// Both hosts' counts only grow, so callers take differences between two readings.
std::size_t requests(Fixture& fixture) {
    return fixture.bench.host("packs.korva.example").request_count() +
           fixture.bench.host("cdn.korva.example").request_count();
}

// The install, no-op and their baselines through a slow network of each round trip.
void run_slow(const char* self, Fixture& fixture, const fs::path& dir, const std::vector<int>& round_trips,
              double megabits) {
    // Seconds the bandwidth cap alone needs for every byte. With the defaults (300 × 4 MiB + 2000
    // × 4 KiB = 1,266,483,200 bytes) at 100 Mbit/s, that is about 101.3 s.
    const double transfer = static_cast<double>(fixture.total_bytes) * 8 / (megabits * 1e6);
    for (const int rtt : round_trips) {
        // The shape is given half the round trip in microseconds: 40 ms becomes 20,000 µs.
        korva::bench::SlowNetwork network(fixture.bench.transport(), {std::chrono::microseconds(rtt * 500), megabits});
        std::printf("-- %s\n", network.shape().describe().c_str());
        const Baseline curl = curl_baseline(fixture, dir, network.curl_resolve());
        const double manifest_curl =
            timed_shell("curl -s -S -o /dev/null --cacert " + fixture.bench.ca_file().string() +
                        network.curl_resolve() + " " + fixture.manifest_url);

        const fs::path game = dir / "game";
        std::size_t connections = network.connections();
        // Read before the first install; the no-op's count subtracts both this and the first
        // install's requests.
        const std::size_t before = requests(fixture);
        ::sync();
        // The no-op that follows reuses the same game folder, so it finds every file already
        // installed.
        const ChildRun first = install(self, game, fixture.manifest_url, network.transport(), 250);
        const std::size_t first_requests = requests(fixture) - before;
        const std::size_t first_connections = network.connections() - connections;
        connections = network.connections();
        const ChildRun noop = install(self, game, fixture.manifest_url, network.transport(), 250);
        const std::size_t noop_requests = requests(fixture) - before - first_requests;
        const std::size_t noop_connections = network.connections() - connections;
        // Removed so the next round trip's install starts fresh.
        fs::remove_all(game);

        const double files = static_cast<double>(fixture.files.size());
        std::printf(
            "first install: ours %.2f s, curl %.2f s + sha256sum %.2f s = %.2f s, ratio %.2f (goal <= 1.1); "
            "%zu requests on %zu connections\n",
            first.seconds, curl.fetch, curl.hash, curl.total(), first.seconds / curl.total(), first_requests,
            first_connections);
        // Time beyond the pure transfer, expressed in round trips per file. For example, 120 s
        // against 101.3 s of transfer at 40 ms over 2300 files gives 18.7 / 0.04 / 2300 ≈ 0.20.
        std::printf("  beyond the line's transfer time (%.1f s): %.2f round trips per file (curl %.2f)\n", transfer,
                    (first.seconds - transfer) / (rtt / 1000.0) / files,
                    (curl.fetch - transfer) / (rtt / 1000.0) / files);
        std::printf(
            "no-op sync: ours %.3f s (%.1f round trips), curl for the manifest alone %.3f s; "
            "%zu requests on %zu connections\n",
            noop.seconds, noop.seconds / (rtt / 1000.0), manifest_curl, noop_requests, noop_connections);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Checked first, so a child never builds the fixture or the servers.
    if (argc > 1 && std::string(argv[1]) == "--child") return run_child(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as it is measured
    std::vector<std::string> positional;
    std::vector<int> round_trips;
    double megabits = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag with no value after it falls through and is kept as a positional argument; flags
        // may sit anywhere among the positionals.
        if (arg == "--rtt" && i + 1 < argc) {
            round_trips = korva::bench::parse_list(argv[++i]);
        } else if (arg == "--rate" && i + 1 < argc) {
            megabits = std::atof(argv[++i]);
        } else {
            positional.push_back(arg);
        }
    }
    // A missing positional takes the fallback; text that is not a number parses as 0.
    auto number = [&](std::size_t at, unsigned long fallback) {
        return at < positional.size() ? std::strtoul(positional[at].c_str(), nullptr, 10) : fallback;
    };
    const int large_count = static_cast<int>(number(0, 300));
    const std::size_t large_bytes = number(1, 4) * 1024 * 1024;
    const int small_count = static_cast<int>(number(2, 2000));
    const std::size_t small_bytes = number(3, 4) * 1024;

    Fixture fixture;
    std::vector<BenchFile>& files = fixture.files;
    // The first large_count indices are the large files. Index i seeds the block and names the URL
    // /f/i, so files[i] matches both the manifest and the curl config.
    for (int i = 0; i < large_count + small_count; ++i) {
        BenchFile file;
        const bool large = i < large_count;
        file.path = large ? "mods/large-" + std::to_string(i) + ".jar" : "config/small-" + std::to_string(i) + ".cfg";
        file.size = large ? large_bytes : small_bytes;
        file.block = korva::test::filler_bytes(PATTERN, static_cast<std::size_t>(i));
        file.sha256 = digest_of(file);
        files.push_back(std::move(file));
    }
    for (const BenchFile& file : files) fixture.total_bytes += file.size;

    korva::test::TlsBench& bench = fixture.bench;
    korva::test::TlsHost& packs = bench.add_host("packs.korva.example");
    korva::test::TlsHost& cdn = bench.add_host("cdn.korva.example");
    // A CDN keeps a connection open for many requests; the test server's default is five.
    cdn.server().set_keep_alive_max_count(1'000'000);
    korva::core::Json manifest = {{"version", "1.0"}, {"files", korva::core::Json::array()}};
    // Each entry carries the sha256 and size the updater checks against.
    for (std::size_t i = 0; i < files.size(); ++i)
        manifest["files"].push_back({{"path", files[i].path},
                                     {"url", cdn.url("/f/" + std::to_string(i))},
                                     {"sha256", files[i].sha256},
                                     {"size", files[i].size}});
    packs.serve("/manifest", manifest.dump(), "application/json");
    // The captured digits index into files; at() throws on an index past the end.
    cdn.server().Get(R"(/f/(\d+))", [&files](const httplib::Request& req, httplib::Response& res) {
        const BenchFile& file = files.at(std::stoul(req.matches[1]));
        res.set_content_provider(
            file.size, "application/octet-stream",
            [&file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Written in pieces of 64 KiB, as a file server sends them.
                std::string piece;
                // Fills one piece of up to min(length, CHUNK) bytes, wrapping around the block at
                // each 4096 boundary. For offset 5000: from = 904, so 3192 bytes come first, then
                // fifteen full blocks, then 904 bytes, reaching 65,536. The server calls the
                // provider again from where this piece ended.
                for (std::size_t at = offset; piece.size() < std::min(length, CHUNK);) {
                    const std::size_t from = at % PATTERN;
                    const std::size_t n = std::min({PATTERN - from, length - piece.size(), CHUNK - piece.size()});
                    piece.append(file.block, from, n);
                    at += n;
                }
                return sink.write(piece.data(), piece.size());
            });
    });
    fixture.manifest_url = packs.url("/manifest");
    const std::string& url = fixture.manifest_url;

    korva::test::TempDir dir;
    // Outputs are named by index only, which is why curl_baseline runs curl from inside its output
    // folder.
    fixture.curl_config = dir / "curl.cfg";
    {
        std::ofstream config(fixture.curl_config);
        for (std::size_t i = 0; i < files.size(); ++i)
            config << "url = \"" << cdn.url("/f/" + std::to_string(i)) << "\"\noutput = \"" << i << "\"\n";
    }
    std::printf("fixture: %d x %zu KiB + %d x %zu KiB = %.0f MB over %s TLS\n", large_count, large_bytes / 1024,
                small_count, small_bytes / 1024, static_cast<double>(fixture.total_bytes) / 1e6,
                round_trips.empty() ? "loopback" : "slow-network");
    // The slow-network mode replaces every loopback measurement below.
    if (!round_trips.empty()) {
        run_slow(argv[0], fixture, dir.path(), round_trips, megabits);
        return 0;
    }

    // Baseline: curl, one process reusing its connection, then sha256sum of what it wrote.
    const Baseline curl = curl_baseline(fixture, dir.path(), korva::bench::curl_resolve(bench.transport()));

    // Ours: the first install, then a run with nothing to do.
    ::sync();
    const fs::path game = dir / "game";
    const ChildRun first = install(argv[0], game, url, bench.transport(), 250);
    // Taken after the first install, so noop_requests counts only the no-op, whose goal is the
    // manifest alone.
    const std::size_t requests_before = requests(fixture);
    const ChildRun noop = install(argv[0], game, url, bench.transport(), 250);
    const std::size_t noop_requests = requests(fixture) - requests_before;
    // Hashes the installed files as the no-op's baseline: what checking them by reading them all
    // would cost.
    const double hash_seconds =
        timed_shell("cd '" + game.string() + "' && find mods config -type f -print0 | xargs -0 sha256sum > /dev/null");
    fs::remove_all(game);

    // The same install writing delivery-state.json for every block and file event.
    ::sync();
    // An interval of 0 writes progress on every event. The separate folder makes this a full first
    // install too.
    const ChildRun every_write = install(argv[0], dir / "game-every-write", url, bench.transport(), 0);
    fs::remove_all(dir / "game-every-write");

    const std::size_t items = files.size();
    const double journal_each = journal_cost(items, 1);
    // Same item count, batched, to show what grouping the journal writes saves.
    const double journal_batched = journal_cost(items, korva::delivery::PREPARE_BATCH);

    // The first ratio leaves out hashing, since ours verifies as it downloads; the second adds
    // sha256sum to curl.
    std::printf(
        "first install: ours %.2f s, curl %.2f s (ratio %.2f, goal <= 1.2) + sha256sum %.2f s = %.2f s "
        "(ratio %.2f)\n",
        first.seconds, curl.fetch, first.seconds / curl.fetch, curl.hash, curl.total(), first.seconds / curl.total());
    std::printf("no-op sync: ours %.3f s, sha256sum %.2f s, ratio %.2f (goal <= 0.1), requests %zu (goal 1)\n",
                noop.seconds, hash_seconds, noop.seconds / hash_seconds, noop_requests);
    std::printf(
        "peak memory: first install %.1f MiB, no-op %.1f MiB (goal < 64 MiB); first install's processor "
        "time %.2f s\n",
        first.max_rss_kib / 1024.0, noop.max_rss_kib / 1024.0, first.cpu_seconds);
    // The difference against the 250 ms install, as a percentage of that install's time.
    std::printf("delivery-state.json on every progress event: install %.2f s, %+.1f%% against writes every 250 ms\n",
                every_write.seconds, 100 * (every_write.seconds - first.seconds) / first.seconds);
    // The per-item cost is also given as a share of the first install's time.
    std::printf("sync journal, %zu items: one write per item %.2f s (%.1f%% of the install), batches of %zu %.3f s\n",
                items, journal_each, 100 * journal_each / first.seconds, korva::delivery::PREPARE_BATCH,
                journal_batched);
    return 0;
}
