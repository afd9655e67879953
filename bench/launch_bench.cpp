// Preparing the launch of an installed game version: from MinecraftLauncher::launch() to the
// started game process, with 100 libraries and 4,000 asset objects in place, beside the time of
// `java -version` measured in the same run.
//
//   korva-bench-launch [runs=15]
//
// The version is installed once from the loopback mirror; the timed launches must make no request.
// Each run uses a fresh MinecraftLauncher (as each real launch does), so nothing is remembered
// between runs but what is on disk.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/java_discovery.h"
#include "app/java_requirements.h"
#include "bench_timing.h"
#include "core/process.h"
#include "launch/launch_command.h"
#include "launch/minecraft_launcher.h"
#include "support/game_mirror.h"
#include "support/temp_dir.h"

using korva::bench::median;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::optional<std::filesystem::path> java = korva::app::find_java(17);
    if (!java) {
        std::fprintf(stderr, "no Java 17 found\n");
        return 1;
    }

    korva::test::TlsBench bench;
    korva::test::GameMirror mirror(bench);
    // 2 fixed plain libraries + 96 + the two native ones that apply here: 100 installed libraries.
    mirror.publish_version({.id = "1.20.1", .extra_libraries = 96, .asset_objects = 4000, .edit = {}});
    korva::test::TempDir dir;
    const auto game = dir / "game";

    korva::launch::LaunchRequest request;
    request.version = "1.20.1";
    request.username = "Steve";
    request.memory_mb = 512;
    request.min_memory_mb = 256;
    request.loader = "vanilla";
    request.java_path = java->string();

    auto quiet = [](std::string_view) {};
    auto start = Clock::now();
    {
        korva::launch::MinecraftLauncher installer(game, quiet, {}, mirror.transport());
        installer.launch(request).wait_for(120s);
    }
    std::printf("first launch (installs %zu files over loopback TLS): %.0f ms\n", mirror.requests(),
                milliseconds_since(start));

    const std::size_t installed = mirror.requests();
    std::vector<double> prepare, java_version;
    for (int i = 0; i < runs; ++i) {
        korva::launch::MinecraftLauncher launcher(game, quiet, {}, mirror.transport());
        start = Clock::now();
        korva::launch::GameProcess process = launcher.launch(request);
        prepare.push_back(milliseconds_since(start));
        process.wait_for(120s);

        start = Clock::now();
        korva::core::run_captured({java->string(), "-version"}, 30s);
        java_version.push_back(milliseconds_since(start));
    }

    // Where the time goes: the same steps one by one (median of the runs).
    std::vector<double> record, check, command, validate;
    for (int i = 0; i < runs; ++i) {
        start = Clock::now();
        korva::launch::GameInstaller installer(game, mirror.transport());
        record.push_back(milliseconds_since(start));
        start = Clock::now();
        installer.install_version("1.20.1", {});
        check.push_back(milliseconds_since(start));
        korva::launch::CommandOptions options;
        options.executable_path = *java;
        options.game_directory = game;
        options.username = "Steve";
        start = Clock::now();
        korva::launch::build_command(installer, "1.20.1", options);
        command.push_back(milliseconds_since(start));
        start = Clock::now();
        korva::app::validate_java(*java, 17);
        validate.push_back(milliseconds_since(start));
    }
    std::printf(
        "steps: record load %.1f ms, installed-version check %.1f ms, command with natives %.1f ms, "
        "Java validation %.1f ms\n",
        median(record), median(check), median(command), median(validate));

    const double ours = median(prepare), baseline = median(java_version);
    std::printf(
        "launch() to process start, installed version (100 libraries, 4000 assets): median %.1f ms, "
        "min %.1f ms over %d runs\n",
        ours, *std::min_element(prepare.begin(), prepare.end()), runs);
    std::printf("java -version (%s): median %.1f ms, min %.1f ms\n", java->c_str(), baseline,
                *std::min_element(java_version.begin(), java_version.end()));
    std::printf("ratio %.2fx (goal <= 1.2x); requests during timed launches: %zu (goal 0)\n", ours / baseline,
                mirror.requests() - installed);
    return mirror.requests() == installed ? 0 : 2;
}
