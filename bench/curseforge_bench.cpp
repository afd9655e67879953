// A CurseForge pack of many 1 MiB files served by CurseForge's stand-in on loopback TLS (each
// download a redirect from the web host to the CDN host): the importer's whole install, beside
// the baseline measured in the same run: curl fetching the same URLs in one process, following
// the same redirects, plus sha256sum of what it fetched.
//
//   korva-bench-curseforge [file-count=200] [file-MiB=1]

#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core/hasher.h"
#include "core/json.h"
#include "delivery/curseforge_importer.h"
#include "delivery/curseforge_server.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"
#include "support/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using korva::bench::Clock;
using korva::bench::seconds_since;
using korva::bench::timed_shell;

// A jar of about `size` bytes: one member of random bytes, stored rather than compressed (which
// zip_archive would do), made in memory.
std::string jar_of(std::size_t size, std::uint32_t seed) {
    std::string payload(size, '\0');
    std::mt19937 random(seed);
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t word = random();
        payload.replace(i, 4, reinterpret_cast<const char*>(&word), 4);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_source_t* member = zip_source_buffer(archive, payload.data(), payload.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "data/payload.bin", member, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    zip_close(archive);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t length = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(length));
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

void write_pack(const fs::path& path, const korva::core::Json& files) {
    const korva::core::Json manifest = {
        {"minecraft",
         {{"version", "1.21.1"},
          {"modLoaders", korva::core::Json::array({{{"id", "fabric-0.19.3"}, {"primary", true}}})}}},
        {"name", "Bench Pack"},
        {"files", files},
        {"overrides", "overrides"}};
    korva::test::write_text(path, korva::test::zip_archive({{"manifest.json", manifest.dump()}}));
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::size_t size = (argc > 2 ? std::atoi(argv[2]) : 1) * std::size_t{1024 * 1024};

    korva::test::TlsBench bench;
    // The web host and its CDN keep a connection open for many requests, as the real ones do.
    bench.serve_like_a_cdn(8);
    korva::test::CurseForgeServer curseforge(bench);
    korva::test::TempDir dir;
    korva::core::Json files = korva::core::Json::array();
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        std::string jar = jar_of(size, static_cast<std::uint32_t>(i + 1));
        total += jar.size();
        files.push_back({{"projectID", 1000}, {"fileID", 5000 + i}, {"sha256", korva::core::sha256_hex(jar)}});
        curseforge.publish(1000, 5000 + i, "mod-" + std::to_string(i) + ".jar", std::move(jar));
    }
    const fs::path archive = dir / "pack.zip";
    write_pack(archive, files);
    std::printf("fixture: %d files x %zu KiB = %.0f MB over loopback TLS, each a redirect to the CDN\n", count,
                size / 1024, static_cast<double>(total) / 1e6);

    // Baseline: curl, one process reusing its connections and following the redirects, then
    // sha256sum of what it wrote.
    const fs::path fetched = dir / "curl";
    fs::create_directories(fetched);
    {
        std::ofstream config(dir / "curl.cfg");
        for (int i = 0; i < count; ++i)
            config << "url = \"" << curseforge.download_url(1000, 5000 + i) << "\"\noutput = \""
                   << (fetched / ("mod-" + std::to_string(i) + ".jar")).string() << "\"\n";
    }
    ::sync();
    const double curl_seconds = timed_shell("curl -s -S -L --cacert " + bench.ca_file().string() +
                                            " --resolve www.curseforge.com:443:" + curseforge.web().address() +
                                            " --resolve edge.forgecdn.net:443:" + curseforge.cdn().address() + " -K " +
                                            (dir / "curl.cfg").string());
    const double hash_seconds =
        timed_shell("cd '" + fetched.string() + "' && find . -type f -print0 | xargs -0 sha256sum > /dev/null");
    fs::remove_all(fetched);

    ::sync();
    korva::delivery::ImporterOptions options;
    options.transport = bench.transport();
    const auto start = Clock::now();
    korva::delivery::CurseForgeImporter importer(
        dir / "worlds/game", "korva-bench", [](const std::string&) {}, {}, options);
    importer.install(archive);
    const double ours = seconds_since(start);
    const double baseline = curl_seconds + hash_seconds;
    std::printf("install: ours %.2f s, curl %.2f s + sha256sum %.2f s = %.2f s, ratio %.2f (goal <= 1.0)\n", ours,
                curl_seconds, hash_seconds, baseline, ours / baseline);
    return 0;
}
