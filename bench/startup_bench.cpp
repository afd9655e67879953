// Start-up of the launcher: `korva-launcher --smoke-test` (window built with the built-in
// catalog, shown, closed) in a fresh home each run, beside a minimal Qt widget program (this
// program with --baseline: an application and one shown widget) in the same run. Also the
// platform window's discover page with 30 worlds and their pictures (this program with
// --discover: the page built, styled and shown to its first frame, pictures decoding after it as
// in the window). All under the offscreen platform; wall time and peak resident memory of each
// child, median of the runs.
//
//   korva-bench-startup [runs=7]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/catalog.h"
#include "app/resources.h"
#include "bench_timing.h"
#include "services/world_view.h"
#include "support/temp_dir.h"
#include "ui/core/picture_loader.h"
#include "ui/platform/discover_page.h"
#include "ui/platform/platform_style.h"

using korva::bench::median;

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    double peak_mib = 0;
    int status = 0;
};

// Runs a program with HOME and XDG_DATA_HOME in a fresh folder; wall time and peak memory.
Run measure(const std::vector<std::string>& args) {
    korva::test::TempDir home;
    const std::string home_dir = home.path().string();
    const std::string data_dir = (home.path() / "share").string();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home_dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data_dir.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mib = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int baseline(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("KORVA");
    window.resize(1200, 760);
    window.show();
    QApplication::processEvents();
    window.close();
    return 0;
}

// The discover page of 30 worlds (the built-in ones again and again under other ids), shown to
// its first frame with its pictures queued on the loader as the window does.
int discover(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<korva::services::WorldView> views;
    for (int round = 0; views.size() < 30; ++round)
        for (const korva::app::Project& project : korva::app::DEFAULT_PROJECTS)
            for (const korva::app::ServerProfile& server : project.servers) {
                if (views.size() == 30) break;
                korva::services::WorldView view = korva::services::world_from_server(
                    server, [](std::string_view name) { return korva::app::resource(name); });
                view.server.id += "-" + std::to_string(round);
                views.push_back(std::move(view));
            }
    QWidget window;
    window.setStyleSheet(korva::ui::platform::platform_style_sheet());
    korva::ui::PictureLoader pictures(&window);
    auto* page =
        new korva::ui::platform::DiscoverPage(views, {views[3].id(), views[7].id()}, false, &pictures, &window);
    page->resize(1200, 760);
    window.resize(1200, 760);
    window.show();
    QApplication::processEvents();
    window.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--baseline") == 0) return baseline(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--discover") == 0) return discover(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<double> ours_time, ours_mem, base_time, base_mem, page_time, page_mem;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so all see the same machine load.
        Run ours = measure({KORVA_LAUNCHER, "--smoke-test"});
        Run base = measure({self, "--baseline"});
        Run page = measure({self, "--discover"});
        if (ours.status != 0 || base.status != 0 || page.status != 0) {
            std::fprintf(stderr, "a run failed: launcher %d, baseline %d, discover page %d\n", ours.status, base.status,
                         page.status);
            return 1;
        }
        page_time.push_back(page.seconds);
        page_mem.push_back(page.peak_mib);
        ours_time.push_back(ours.seconds);
        ours_mem.push_back(ours.peak_mib);
        base_time.push_back(base.seconds);
        base_mem.push_back(base.peak_mib);
    }
    const double t = median(ours_time), b = median(base_time);
    const double m = *std::max_element(ours_mem.begin(), ours_mem.end());
    const double bm = *std::max_element(base_mem.begin(), base_mem.end());
    std::printf("runs: %d (median wall time, highest peak memory)\n", runs);
    std::printf("korva-launcher --smoke-test : %7.3f s  %7.1f MiB\n", t, m);
    std::printf("minimal Qt widget program   : %7.3f s  %7.1f MiB\n", b, bm);
    std::printf("time ratio: %.2f× (goal ≤ 2×)   peak memory: %.1f MiB (goal < 150 MiB)\n", t / b, m);
    const double p = median(page_time);
    std::printf("discover page, 30 worlds    : %7.3f s  %7.1f MiB   time ratio %.2f× (goal ≤ 2×)\n", p,
                *std::max_element(page_mem.begin(), page_mem.end()), p / b);
    return 0;
}
