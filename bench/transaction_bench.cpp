// The pack file transaction replacing many small files that all existed before (so every one is
// backed up first), beside two baselines in the same run and on the same disk: `cp -r` of the same
// staged files followed by `sync`, and a durable copy that syncs each copied file and then the
// folder, as the least a crash-safe replacement of each file needs.
//
//   korva-bench-transaction [files=2000] [KiB=64] [rounds=3]
//
// Each round builds a fresh game directory and staging tree under TMPDIR (so TMPDIR chooses the
// disk), flushes them to disk, then times ours and the baselines. The ratios are ours over each.
// Neither baseline writes backups or verifies anything; `cp -r` + `sync` is not crash-safe.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_timing.h"
#include "core/file_transaction.h"
#include "core/hasher.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace txn = korva::core::file_transaction;
using korva::bench::Clock;
using korva::bench::seconds_since;

std::string content(int index, std::size_t bytes, char fill) {
    std::string text(bytes, fill);
    const std::string tag = std::to_string(index);
    std::copy(tag.begin(), tag.end(), text.begin());
    return text;
}

constexpr std::string_view STATE = ".korva-launcher/pack.json";
constexpr std::string_view ROOTS[] = {"mods"};
constexpr std::string_view STATES[] = {STATE};
constexpr txn::Scope SCOPE{ROOTS, STATES};

std::string file_path(int index) {
    return "mods/pack-" + std::to_string(index) + ".jar";
}

struct Round {
    double ours = 0;
    double baseline = 0;
    double durable = 0;
};

// Copies every file of `from` into `to` with one fsync per file, then syncs `to`.
void durable_copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    std::vector<char> buffer(1024 * 1024);
    for (const auto& entry : fs::directory_iterator(from)) {
        const int in = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open((to / entry.path().filename()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ssize_t n = 0;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
            if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) std::fprintf(stderr, "write failed\n");
        if (::fsync(out) != 0) std::fprintf(stderr, "fsync failed\n");
        ::close(in);
        ::close(out);
    }
    const int folder = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
}

Round run_round(int files, std::size_t bytes) {
    korva::test::TempDir dir;
    const fs::path root = dir / "game";
    const fs::path staging = dir / "staging";
    std::vector<txn::Record> records;
    for (int i = 0; i < files; ++i) {
        korva::test::write_text(root / file_path(i), content(i, bytes, 'o'));
        const std::string fresh = content(i, bytes, 'n');
        korva::test::write_text(staging / file_path(i), fresh);
        records.push_back({file_path(i), korva::core::sha256_hex(fresh)});
    }
    ::sync();

    Round round;
    auto start = Clock::now();
    txn::apply(root, SCOPE, staging, records, {}, STATE, {{"version", 2}});
    round.ours = seconds_since(start);

    ::sync();
    start = Clock::now();
    const std::string command = "cp -r '" + (staging / "mods").string() + "' '" + (dir / "copy").string() + "' && sync";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cp -r failed\n");
    round.baseline = seconds_since(start);

    ::sync();
    start = Clock::now();
    durable_copy(staging / "mods", dir / "durable");
    round.durable = seconds_since(start);
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::size_t kib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

    std::printf("transaction of %d files of %zu KiB, all replacing existing files\n", files, kib);
    std::vector<double> ratios, durable_ratios;
    for (int r = 0; r < rounds; ++r) {
        const Round round = run_round(files, kib * 1024);
        ratios.push_back(round.ours / round.baseline);
        durable_ratios.push_back(round.ours / round.durable);
        std::printf(
            "round %d: ours %.3f s, cp -r + sync %.3f s (ratio %.2f), copy with fsync per file %.3f s (ratio %.2f)\n",
            r + 1, round.ours, round.baseline, ratios.back(), round.durable, durable_ratios.back());
    }
    std::printf("median ratios: against cp -r + sync %.2f, against fsync per file %.2f (goal <= 1.5)\n",
                korva::bench::median(ratios), korva::bench::median(durable_ratios));
    return 0;
}
