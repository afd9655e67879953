// A Modrinth install of one mod that requires nineteen others, every file about 2 MiB, from the
// Modrinth stand-in on loopback TLS: the installer's whole install (resolution, downloads with
// their SHA-512, placement, record, and the snapshot before it), beside the baseline measured
// in the same run: curl fetching the same files in one process over reused connections, plus
// sha512sum of what it fetched.
//
//   korva-bench-modrinth [mod-count=20] [file-MiB=2]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "instances/instance_store.h"
#include "instances/mod_installer.h"
#include "instances/modrinth_server.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace {

namespace fs = std::filesystem;
using korva::bench::Clock;
using korva::bench::seconds_since;
using korva::bench::timed_shell;
using korva::core::Json;

std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::size_t size = (argc > 2 ? std::atoi(argv[2]) : 2) * std::size_t{1024 * 1024};

    korva::test::TlsBench bench;
    korva::test::ModrinthServer modrinth(bench);
    korva::test::TempDir dir;
    std::vector<std::string> urls;
    std::vector<Json> dependencies;
    for (int i = count - 1; i >= 0; --i) {
        const std::string project = "BenchM" + std::to_string(10 + i);
        const Json version = modrinth.version(
            project, "BenchV" + std::to_string(10 + i), "bench-" + std::to_string(i) + ".jar",
            random_bytes(size, static_cast<std::uint32_t>(i + 1)), i == 0 ? dependencies : std::vector<Json>{});
        modrinth.publish(project, {version});
        urls.push_back(version["files"][0]["url"]);
        if (i != 0) dependencies.push_back(korva::test::dependency(project));
    }
    std::printf("fixture: %d mods x %zu KiB over loopback TLS, one requiring all the others\n", count, size / 1024);

    const fs::path fetched = dir / "curl";
    fs::create_directories(fetched);
    {
        std::ofstream config(dir / "curl.cfg");
        for (std::size_t i = 0; i < urls.size(); ++i)
            config << "url = \"" << urls[i] << "\"\noutput = \"" << (fetched / (std::to_string(i) + ".jar")).string()
                   << "\"\n";
    }
    ::sync();
    const double curl_seconds =
        timed_shell("curl -s -S --cacert " + bench.ca_file().string() + " --resolve cdn.modrinth.com:443:" +
                    bench.host("cdn.modrinth.com").address() + " -K " + (dir / "curl.cfg").string());
    const double hash_seconds =
        timed_shell("cd '" + fetched.string() + "' && find . -type f -print0 | xargs -0 sha512sum > /dev/null");
    fs::remove_all(fetched);

    const korva::instances::InstanceService store(dir / "user-instances");
    const std::string id = store.create("Bench", "1.21.1", "fabric").id;
    const korva::instances::ModInstaller installer(store, modrinth.provider());
    ::sync();
    const auto start = Clock::now();
    const std::size_t installed = installer.install(id, "BenchM10").size();
    const double ours = seconds_since(start);
    const double baseline = curl_seconds + hash_seconds;
    std::printf("install of %zu mods: ours %.2f s, curl %.2f s + sha512sum %.2f s = %.2f s, ratio %.2f\n", installed,
                ours, curl_seconds, hash_seconds, baseline, ours / baseline);
    return 0;
}
