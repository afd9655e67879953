// Validating a creator project and exporting its client pack, beside Info-ZIP's `zip -r -1` of the
// same pack folders, in the same run on the same files with a warm page cache. Both write an
// archive of the same files; ours also reads every mod's descriptor, walks the pack under the path
// policy, hashes every entry and syncs the pack before it answers, so the baseline's time is shown
// with and without the sync that makes its archive durable. Times are the median of the runs.
//
//   korva-bench-studio [--quick] [--dir FOLDER]
//
// The project (300 mod JARs, configs, resource packs and shader packs: about 2 GB; --quick: a
// twentieth) is written below FOLDER (the build tree's bench-data by default) and removed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "instance_fixture.h"
#include "instances/instance_store.h"
#include "studio/capabilities.h"
#include "studio/project.h"
#include "studio/studio_service.h"
#include "support/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using korva::bench::Clock;
using korva::bench::Content;
using korva::bench::FastRandom;
using korva::bench::median;
using korva::bench::quoted;
using korva::bench::seconds_since;
using korva::bench::spread;
using korva::bench::timed_shell;
using korva::bench::warm;
using korva::bench::write_fixture_file;

constexpr int RUNS = 3;

struct Shape {
    int mods = 300;
    std::uint64_t mod_mean = 2 * 1024 * 1024;
    int configs = 6'000;
    std::uint64_t config_mean = 4 * 1024;
    int resource_packs = 40;
    std::uint64_t resource_pack_mean = 33 * 1024 * 1024;
    int shader_packs = 10;
    std::uint64_t shader_pack_mean = 8 * 1024 * 1024;
};

// A mod JAR: its Fabric descriptor and a stored blob of random bytes (classes are compressed).
std::string mod_jar(int index, std::uint64_t size, FastRandom& random) {
    std::string blob(size, '\0');
    random.fill(blob.data(), blob.size());
    const std::string id = "mod" + std::to_string(index);
    return korva::test::zip_archive(
        {{"fabric.mod.json", "{\"schemaVersion\": 1, \"id\": \"" + id + "\", \"depends\": {\"fabricloader\": \"*\"}}"},
         {"assets/" + id + "/data.bin", blob}});
}

std::uint64_t fill_project(const fs::path& folder, const Shape& shape) {
    FastRandom random(7);
    std::uint64_t total = 0;
    fs::create_directories(folder / "mods");
    for (int i = 0; i < shape.mods; ++i) {
        const std::string jar = mod_jar(i, spread(shape.mod_mean, random), random);
        FILE* out = std::fopen((folder / "mods" / ("mod-" + std::to_string(i) + ".jar")).c_str(), "wb");
        std::fwrite(jar.data(), 1, jar.size(), out);
        std::fclose(out);
        total += jar.size();
    }
    auto add = [&](const std::string& relative, std::uint64_t size, Content content) {
        write_fixture_file(folder / relative, size, content, random);
        total += size;
    };
    for (int i = 0; i < shape.configs; ++i)
        add("config/pack-" + std::to_string(i % 40) + "/setting-" + std::to_string(i) + ".toml",
            spread(shape.config_mean, random), Content::text);
    for (int i = 0; i < shape.resource_packs; ++i)
        add("resourcepacks/pack-" + std::to_string(i) + ".zip", spread(shape.resource_pack_mean, random),
            Content::random);
    for (int i = 0; i < shape.shader_packs; ++i)
        add("shaderpacks/shader-" + std::to_string(i) + ".zip", spread(shape.shader_pack_mean, random),
            Content::random);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    fs::path data = KORVA_BENCH_DATA;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--dir" && i + 1 < argc)
            data = argv[++i];
    }
    Shape shape;
    if (quick) {
        shape.mods /= 20;
        shape.configs /= 20;
        shape.resource_packs = 2;
        shape.shader_packs = 1;
    }
    data /= "studio";
    fs::remove_all(data);
    fs::create_directories(data / "out");
    const korva::instances::InstanceService store(data / "store");
    const std::string id = store.create("Bench", "1.21.1", "fabric", "0.16.5").id;
    const fs::path folder = store.path_for(id);
    const std::uint64_t bytes = fill_project(folder, shape);
    korva::studio::StudioService studio(store, korva::studio::Capabilities("creator"));
    std::vector<std::string> mods;
    for (const auto& mod : store.load(id).installed_mods) mods.push_back(mod.filename);
    studio.classify(id, mods, "both");
    std::printf("project: %d mods, %.2f GB in the pack folders\n", shape.mods, static_cast<double>(bytes) / 1e9);
    warm(folder);

    std::string folders;
    for (std::string_view name : korva::studio::PACK_DIRS)
        if (fs::exists(folder / name)) folders += " " + std::string(name);
    std::vector<double> ours, validate_only, zip, zip_synced;
    for (int run = 0; run < RUNS; ++run) {
        const fs::path baseline = data / "out" / "baseline.zip";
        const fs::path pack = data / "out" / "client.zip";
        fs::remove(baseline);
        fs::remove(pack);
        ::sync();
        zip.push_back(timed_shell("cd " + quoted(folder) + " && zip -r -1 -q " + quoted(baseline) + folders));
        const auto sync_start = Clock::now();
        ::sync();
        zip_synced.push_back(zip.back() + seconds_since(sync_start));

        const auto start = Clock::now();
        const std::vector<std::string> problems = studio.validate(id, false);
        validate_only.push_back(seconds_since(start));
        if (!problems.empty()) {
            std::fprintf(stderr, "validation failed: %s\n", problems.front().c_str());
            return 1;
        }
        studio.export_pack(id, pack, false);
        ours.push_back(seconds_since(start));
        if (run == RUNS - 1)
            std::printf("archive sizes: korva %.1f MiB, zip %.1f MiB\n", fs::file_size(pack) / 1048576.0,
                        fs::file_size(baseline) / 1048576.0);
    }
    std::printf(
        "validate + export  korva %7.3f s (validate %.3f s)   zip -r -1 %7.3f s (+ sync %7.3f s)   ratio %.2f "
        "(goal <= 0.7)\n",
        median(ours), median(validate_only), median(zip), median(zip_synced), median(ours) / median(zip));
    fs::remove_all(data);
    return 0;
}
