// A file-form modpack of many large and many small files served by a loopback TLS host: the
// first install and a no-op sync, each in a process of its own (so its peak memory is its own),
// beside the baselines measured in the same run: curl fetching the same URLs in one process
// (connection reuse) plus sha256sum of what it fetched, and sha256sum of the installed files.
// Then what the durable progress writes and the sync journal writes cost.
//
//   korva-bench-delivery [large-count=300] [large-MiB=4] [small-count=2000] [small-KiB=4]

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
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace {

namespace fs = std::filesystem;
using korva::bench::Clock;
using korva::bench::seconds_since;
using korva::bench::timed_shell;
constexpr std::size_t PATTERN = 4096;
constexpr std::size_t CHUNK = 64 * 1024;

struct BenchFile {
    std::string path;
    std::size_t size = 0;
    std::string block;  // the file is this block repeated
    std::string sha256;
};

std::string block_for(std::size_t index) {
    std::string block(PATTERN, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ull * (index + 1);
    for (char& c : block) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
    }
    return block;
}

std::string digest_of(const BenchFile& file) {
    korva::core::Hasher hasher;
    for (std::size_t done = 0; done < file.size; done += PATTERN)
        hasher.update(std::string_view(file.block).substr(0, std::min(PATTERN, file.size - done)));
    return hasher.hex_digest();
}

// Child mode: one update, then its wall time and peak memory on standard output.
int run_child(int argc, char** argv) {
    korva::delivery::UpdaterOptions options;
    options.transport.extra_ca_file = argv[4];
    options.progress_interval = std::chrono::milliseconds(std::atoi(argv[5]));
    for (int i = 6; i < argc; ++i) {
        const std::string pin = argv[i];
        options.transport.pins[pin.substr(0, pin.find('='))] = pin.substr(pin.find('=') + 1);
    }
    const auto start = Clock::now();
    try {
        korva::delivery::ModpackUpdater updater(
            argv[2], [](const std::string&) {}, {}, {}, "bench", options);
        updater.update_if_needed(argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "update failed: %s\n", error.what());
        return 1;
    }
    const double elapsed = seconds_since(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %ld\n", elapsed, usage.ru_maxrss);
    return 0;
}

struct ChildRun {
    double seconds = 0;
    long max_rss_kib = 0;
};

ChildRun install(const char* self, const fs::path& game, const std::string& url, const korva::test::TlsBench& bench,
                 int interval_ms) {
    std::vector<std::string> args{
        self, "--child", game.string(), url, bench.ca_file().string(), std::to_string(interval_ms)};
    for (const auto& [host, address] : bench.transport().pins) args.push_back(host + "=" + address);
    const korva::core::RunResult result = korva::core::run_captured(args, std::chrono::minutes(30));
    ChildRun run;
    if (result.exit_code != 0 || std::sscanf(result.output.c_str(), "%lf %ld", &run.seconds, &run.max_rss_kib) != 2)
        std::fprintf(stderr, "child failed: %s\n", result.errors.c_str());
    return run;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return run_child(argc, argv);
    const int large_count = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::size_t large_bytes = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4) * 1024 * 1024;
    const int small_count = argc > 3 ? std::atoi(argv[3]) : 2000;
    const std::size_t small_bytes = (argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 4) * 1024;

    std::vector<BenchFile> files;
    for (int i = 0; i < large_count + small_count; ++i) {
        BenchFile file;
        const bool large = i < large_count;
        file.path = large ? "mods/large-" + std::to_string(i) + ".jar" : "config/small-" + std::to_string(i) + ".cfg";
        file.size = large ? large_bytes : small_bytes;
        file.block = block_for(static_cast<std::size_t>(i));
        file.sha256 = digest_of(file);
        files.push_back(std::move(file));
    }
    std::uint64_t total_bytes = 0;
    for (const BenchFile& file : files) total_bytes += file.size;

    korva::test::TlsBench bench;
    korva::test::TlsHost& packs = bench.add_host("packs.korva.example");
    korva::test::TlsHost& cdn = bench.add_host("cdn.korva.example");
    // A CDN keeps a connection open for many requests; the test server's default is five.
    cdn.server().set_keep_alive_max_count(1'000'000);
    korva::core::Json manifest = {{"version", "1.0"}, {"files", korva::core::Json::array()}};
    for (std::size_t i = 0; i < files.size(); ++i)
        manifest["files"].push_back({{"path", files[i].path},
                                     {"url", cdn.url("/f/" + std::to_string(i))},
                                     {"sha256", files[i].sha256},
                                     {"size", files[i].size}});
    packs.serve("/manifest", manifest.dump(), "application/json");
    cdn.server().Get(R"(/f/(\d+))", [&files](const httplib::Request& req, httplib::Response& res) {
        const BenchFile& file = files.at(std::stoul(req.matches[1]));
        res.set_content_provider(
            file.size, "application/octet-stream",
            [&file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Written in pieces of 64 KiB, as a file server sends them.
                std::string piece;
                for (std::size_t at = offset; piece.size() < std::min(length, CHUNK);) {
                    const std::size_t from = at % PATTERN;
                    const std::size_t n = std::min({PATTERN - from, length - piece.size(), CHUNK - piece.size()});
                    piece.append(file.block, from, n);
                    at += n;
                }
                return sink.write(piece.data(), piece.size());
            });
    });
    const std::string url = packs.url("/manifest");

    korva::test::TempDir dir;
    std::printf("fixture: %d x %zu KiB + %d x %zu KiB = %.0f MB over loopback TLS\n", large_count, large_bytes / 1024,
                small_count, small_bytes / 1024, static_cast<double>(total_bytes) / 1e6);

    // Baseline: curl, one process reusing its connection, then sha256sum of what it wrote.
    const fs::path fetched = dir / "curl";
    fs::create_directories(fetched);
    {
        std::ofstream config(dir / "curl.cfg");
        for (std::size_t i = 0; i < files.size(); ++i)
            config << "url = \"" << cdn.url("/f/" + std::to_string(i)) << "\"\noutput = \""
                   << (fetched / std::to_string(i)).string() << "\"\n";
    }
    ::sync();
    const double curl_seconds =
        timed_shell("curl -s -S --cacert " + bench.ca_file().string() +
                    " --resolve cdn.korva.example:443:" + cdn.address() + " -K " + (dir / "curl.cfg").string());
    const double curl_hash_seconds =
        timed_shell("cd '" + fetched.string() + "' && find . -type f -print0 | xargs -0 sha256sum > /dev/null");
    fs::remove_all(fetched);

    // Ours: the first install, then a run with nothing to do.
    ::sync();
    const fs::path game = dir / "game";
    const ChildRun first = install(argv[0], game, url, bench, 250);
    const std::size_t requests_before = packs.request_count() + cdn.request_count();
    const ChildRun noop = install(argv[0], game, url, bench, 250);
    const std::size_t noop_requests = packs.request_count() + cdn.request_count() - requests_before;
    const double hash_seconds =
        timed_shell("cd '" + game.string() + "' && find mods config -type f -print0 | xargs -0 sha256sum > /dev/null");
    fs::remove_all(game);

    // The same install writing delivery-state.json for every block and file event.
    ::sync();
    const ChildRun every_write = install(argv[0], dir / "game-every-write", url, bench, 0);
    fs::remove_all(dir / "game-every-write");

    const std::size_t items = files.size();
    const double journal_each = journal_cost(items, 1);
    const double journal_batched = journal_cost(items, korva::delivery::PREPARE_BATCH);

    const double baseline = curl_seconds + curl_hash_seconds;
    std::printf("first install: ours %.2f s, curl %.2f s + sha256sum %.2f s = %.2f s, ratio %.2f (goal <= 1.2)\n",
                first.seconds, curl_seconds, curl_hash_seconds, baseline, first.seconds / baseline);
    std::printf("no-op sync: ours %.2f s, sha256sum %.2f s, ratio %.2f (goal <= 1.5), requests %zu (goal 1)\n",
                noop.seconds, hash_seconds, noop.seconds / hash_seconds, noop_requests);
    std::printf("peak memory: first install %.1f MiB, no-op %.1f MiB (goal < 64 MiB)\n", first.max_rss_kib / 1024.0,
                noop.max_rss_kib / 1024.0);
    std::printf("delivery-state.json on every progress event: install %.2f s, %+.1f%% against writes every 250 ms\n",
                every_write.seconds, 100 * (every_write.seconds - first.seconds) / first.seconds);
    std::printf("sync journal, %zu items: one write per item %.2f s (%.1f%% of the install), batches of %zu %.3f s\n",
                items, journal_each, 100 * journal_each / first.seconds, korva::delivery::PREPARE_BATCH,
                journal_batched);
    return 0;
}
