// Download throughput and per-request overhead of the HTTPS layer against a loopback TLS host,
// beside the curl command line fetching the same in the same run.
//
//   korva-bench-https [large-MiB=512] [small-count=2000]
//
// Large: one body streamed and discarded, MB/s. Small: sequential 16 KiB requests on one
// thread (ours) against one curl process given every URL (so it reuses its connection too);
// the overhead is our time per request minus curl's.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_timing.h"
#include "core/https.h"
#include "support/tls_bench.h"

namespace {

using korva::bench::Clock;
using korva::bench::seconds_since;
// Body size of every small response.
constexpr std::size_t SMALL_BYTES = 16 * 1024;

// Reads until read_some returns 0 and returns the byte count, which the caller checks against the
// size asked for. The 256 KiB buffer is static, so it stays off the stack and is not allocated for
// each response.
std::size_t drain(korva::core::HttpResponse& response) {
    static char block[256 * 1024];
    std::size_t total = 0;
    while (std::size_t n = response.read_some(block, sizeof block)) total += n;
    return total;
}

// A non-zero status is reported, but the elapsed time is still returned and used.
double run_curl(const std::string& arguments) {
    auto start = Clock::now();
    int status = std::system(("curl -s -S " + arguments).c_str());
    if (status != 0) std::fprintf(stderr, "curl failed (%d)\n", status);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t large_mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
    const int small_count = argc > 2 ? std::atoi(argv[2]) : 2000;
    const std::size_t large_bytes = large_mib * 1024 * 1024;

    korva::test::TlsBench bench;
    korva::test::TlsHost& host = bench.add_host("bench.test");
    // Static, so the content provider can use it without a capture. Bodies are this megabyte
    // repeated.
    static const std::string pattern(1024 * 1024, 'k');
    host.server().Get("/large", [large_bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(large_bytes, "application/octet-stream",
                                 [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Each write stops at the end of the pattern. For example,
                                     // offset 1.5 MiB gives a start of 512 KiB into the pattern
                                     // and a write of at most 512 KiB; the server asks again from
                                     // there.
                                     std::size_t n = std::min(length, pattern.size() - offset % pattern.size());
                                     return sink.write(pattern.data() + offset % pattern.size(), n);
                                 });
    });
    // One fixed 16 KiB body is served for every numbered path.
    host.serve(R"(/small/(\d+))", std::string(SMALL_BYTES, 's'));
    korva::core::TransportOptions transport = bench.transport();
    const std::string curl_common =
        "--cacert " + bench.ca_file().string() + " --resolve bench.test:443:" + host.address();

    // Large file.
    auto start = Clock::now();
    // The timed part includes connecting and the TLS handshake, just as curl's time does.
    auto response = korva::core::open_https({host.url("/large"), "GET", {}, {}}, 60, std::nullopt, transport);
    std::size_t got = drain(*response);
    double ours_large = seconds_since(start);
    // Closes the response before curl's run, so the two transfers do not overlap.
    response.reset();
    if (got != large_bytes) std::fprintf(stderr, "short body: %zu\n", got);
    double curl_large = run_curl(curl_common + " -o /dev/null " + host.url("/large"));

    // Small files.
    start = Clock::now();
    // Strictly sequential on one thread: each response is opened and drained before the next one
    // opens.
    for (int i = 0; i < small_count; ++i) {
        auto small = korva::core::open_https({host.url("/small/" + std::to_string(i)), "GET", {}, {}}, 60, std::nullopt,
                                             transport);
        drain(*small);
    }
    double ours_small = seconds_since(start);
    // The process id keeps concurrent runs from sharing one config file.
    std::string config = "/tmp/korva-bench-curl-" + std::to_string(::getpid()) + ".cfg";
    {
        std::ofstream out(config);
        for (int i = 0; i < small_count; ++i)
            out << "url = \"" << host.url("/small/" + std::to_string(i)) << "\"\noutput = \"/dev/null\"\n";
    }
    double curl_small = run_curl(curl_common + " -K " + config);
    std::remove(config.c_str());

    double mb = static_cast<double>(large_bytes) / 1e6;
    // curl_large / ours_large equals our throughput divided by curl's, so above 1 means faster
    // than curl.
    std::printf("large download, %zu MiB: ours %.0f MB/s, curl %.0f MB/s, ratio %.2f (goal >= 0.90)\n", large_mib,
                mb / ours_large, mb / curl_large, curl_large / ours_large);
    // The overhead is the difference in time per request; a negative value means ours was faster.
    std::printf("small downloads, %d x 16 KiB: ours %.3f ms each, curl %.3f ms each, overhead %.3f ms (goal <= 1 ms)\n",
                small_count, 1000 * ours_small / small_count, 1000 * curl_small / small_count,
                1000 * (ours_small - curl_small) / small_count);
    return 0;
}
