// Archives of the parallel writer, read back by Info-ZIP's unzip and by libzip: names in order,
// bytes equal across block boundaries, UTF-8 names, and file times MS-DOS cannot hold.

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <fstream>
#include <random>

#include "core/pinned_directory.h"
#include "core/process.h"
#include "core/staged_file.h"
#include "instances/zip_writer.h"
#include "support/temp_dir.h"

namespace korva::instances {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string unzip(const std::vector<std::string>& args) {
    std::vector<std::string> command{"unzip"};
    command.insert(command.end(), args.begin(), args.end());
    const core::RunResult result = core::run_captured(command, 60s, {}, 16 * 1024 * 1024);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
}

TEST(ZipWriter, InfoZipAndLibzipReadEveryEntryBackByteForByte) {
    test::TempDir dir;
    const fs::path source = dir.path() / "instance";
    std::mt19937 random(7);
    std::string mixed;  // incompressible and compressible runs across several 1 MiB blocks
    for (int i = 0; i < 3 * 1024 + 300; ++i) {
        for (int j = 0; j < 1024; ++j) mixed += i % 2 ? static_cast<char>(random()) : static_cast<char>('a' + j % 7);
    }
    std::string packed;  // whole blocks of compressed data between compressible ones, a short one last
    for (std::size_t i = 0; i < 3 * 1024 * 1024 + 70'000; ++i)
        packed += i / (1024 * 1024) == 1 ? static_cast<char>('a' + i % 5) : static_cast<char>(random());
    const std::vector<std::pair<std::string, std::string>> files{
        {"mods/empty.jar", ""},
        {"mods/packed.jar", packed},
        {"config/a.toml", "key = 1\n"},
        {"saves/Мир/region/r.0.0.mca", mixed},
        {"saves/Мир/level.dat", std::string(1024 * 1024, 'x')},  // exactly one block
        {"options.txt", "old"},
    };
    for (const auto& [name, bytes] : files) {
        fs::create_directories((source / fs::path(name)).parent_path());
        std::ofstream(source / fs::path(name), std::ios::binary) << bytes;
    }
    // MS-DOS time starts in 1980: an older file is stored with its earliest time.
    fs::last_write_time(source / "options.txt", fs::file_time_type::clock::now() - std::chrono::years(60));

    const core::PinnedDirectory out(dir.path());
    core::StagedFile staged(out, "archive.", ".part");
    {
        ZipWriter writer(staged.handle(), "archive");
        writer.add_bytes("instance.json", R"({"name": "Мой мир"})");
        for (const auto& [name, bytes] : files) writer.add_file(name, open_archive_file(source, name));
        writer.finish();
    }
    staged.finish();
    staged.commit("archive.zip", std::nullopt);
    const std::string archive = (dir.path() / "archive.zip").string();

    unzip({"-tq", archive});
    std::string listing;
    for (const auto& [name, bytes] : files) listing += name + "\n";
    EXPECT_EQ(unzip({"-Z1", archive}), "instance.json\n" + listing);
    EXPECT_EQ(unzip({"-p", archive, "instance.json"}), R"({"name": "Мой мир"})");
    for (const auto& [name, bytes] : files) EXPECT_EQ(unzip({"-p", archive, name}), bytes) << name;

    int error = 0;
    zip_t* read = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(read, nullptr) << error;
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(read, "options.txt", 0, &stat), 0);
    std::tm local{};
    localtime_r(&stat.mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 1980);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    zip_discard(read);
}

}  // namespace
}  // namespace korva::instances

namespace korva::instances {
namespace {

// More entries than the classic end record can count: the archive carries ZIP64 records, and
// Info-ZIP reads every entry.
TEST(ZipWriter, SeventyThousandEntriesGetZip64Records) {
    test::TempDir dir;
    const core::PinnedDirectory out(dir.path());
    core::StagedFile staged(out, "many.", ".part");
    {
        ZipWriter writer(staged.handle(), "many");
        for (int i = 0; i < 70'000; ++i) writer.add_bytes("config/" + std::to_string(i) + ".txt", std::to_string(i));
        writer.finish();
    }
    staged.finish();
    staged.commit("many.zip", std::nullopt);
    const std::string archive = (dir.path() / "many.zip").string();
    EXPECT_NE(unzip({"-tq", archive}).find("No errors detected"), std::string::npos);
    EXPECT_EQ(unzip({"-p", archive, "config/69999.txt"}), "69999");
    int error = 0;
    zip_t* read = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_EQ(zip_get_num_entries(read, 0), 70'000);
    zip_discard(read);
}

}  // namespace
}  // namespace korva::instances
