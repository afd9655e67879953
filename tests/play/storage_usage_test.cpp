// The storage report of the settings page: folder sizes that never follow links and pass over
// what cannot be read, the size texts, and the padded rows.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "play/storage_usage.h"
#include "support/temp_dir.h"

namespace korva::play {
namespace {

namespace fs = std::filesystem;

// The file holds count bytes of 'x', so its size on disk is exactly count.
void write_bytes(const fs::path& path, std::size_t count) {
    test::write_text(path, std::string(count, 'x'));
}

// 10 + 100 + 1000 = 1110. The 50000-byte file, reachable through both the directory link and the
// file link, adds nothing, and neither do the dangling link and the empty folder.
TEST(DirectorySize, SumsNestedFilesAndFollowsNoLink) {
    test::TempDir dir;
    const fs::path root = dir / "root";
    write_bytes(root / "a.bin", 10);
    write_bytes(root / "one" / "b.bin", 100);
    write_bytes(root / "one" / "two" / "c.bin", 1000);
    fs::create_directories(root / "empty");
    write_bytes(dir / "outside" / "big.bin", 50000);
    fs::create_directory_symlink(dir / "outside", root / "linked-dir");
    fs::create_symlink(dir / "outside" / "big.bin", root / "one" / "linked-file");
    fs::create_symlink(dir / "nowhere", root / "dangling");

    EXPECT_EQ(directory_size(root), 1110);
    // A regular file or a missing path gives 0 rather than an error.
    EXPECT_EQ(directory_size(root / "a.bin"), 0) << "a file is no directory";
    EXPECT_EQ(directory_size(dir / "missing"), 0);
}

// The size as a process without root's override of permissions sees it: as root, fork and drop
// to the unprivileged "nobody" first.
std::int64_t size_without_privileges(const fs::path& root) {
    // A non-root process is already bound by permissions. Root is not, and would count the locked
    // files.
    if (::geteuid() != 0) return directory_size(root);
    // The pipe carries the child's 8-byte result back to the parent.
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The group is dropped before the user, because after setuid the process may no longer
        // change its group. Exit codes 2, 3 and 4 tell apart failing to drop privileges, failing
        // to write, and an exception.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        // Whatever happens, the child never returns into the test runner.
        try {
            const std::int64_t size = directory_size(root);
            ::_exit(::write(channel[1], &size, sizeof size) == sizeof size ? 0 : 3);
        } catch (...) {
            ::_exit(4);
        }
    }
    ::close(channel[1]);
    // Stays -1 when the child sends nothing.
    std::int64_t size = -1;
    // A short read means the child exited before writing the whole value.
    const bool got = ::read(channel[0], &size, sizeof size) == sizeof size;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Both a complete read and a clean exit 0 are required, so a partial or failed child run
    // counts as a failure.
    EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return size;
}

TEST(DirectorySize, PassesOverWhatCannotBeRead) {
    test::TempDir dir;
    // Group and others get read and execute on the temp folder, so the unprivileged child can walk
    // into it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path root = dir / "root";
    write_bytes(root / "a.bin", 10);
    write_bytes(root / "open" / "d.bin", 10000);
    // Cannot be listed at all.
    write_bytes(root / "locked" / "b.bin", 100);
    // Can be listed, but no entry's size can be read.
    write_bytes(root / "names-only" / "c.bin", 1000);
    // With no permissions the folder cannot be listed, so its 100 bytes are skipped.
    fs::permissions(root / "locked", fs::perms::none);
    // Read without execute lists names but cannot stat them. So the total is 10 + 10000 = 10010.
    fs::permissions(root / "names-only", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_EQ(size_without_privileges(root), 10010);

    // Owner rights are restored so the temp folder can remove the tree.
    fs::permissions(root / "locked", fs::perms::owner_all);
    fs::permissions(root / "names-only", fs::perms::owner_all);
}

// The unit is chosen before rounding. For example, 1048575 bytes stays in KB as 1023.999 and
// prints 1024.0 КБ. ТБ is the largest unit, so INT64_MAX / 2^40 = 2^23 gives 8388608.0.
TEST(FormatSize, StepsThroughTheUnitsWithOneDecimal) {
    constexpr std::int64_t KIB = 1024;
    constexpr std::int64_t TIB = KIB * KIB * KIB * KIB;
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0 Б"},
        {1, "1.0 Б"},
        {1023, "1023.0 Б"},
        {1024, "1.0 КБ"},
        {1536, "1.5 КБ"},
        {KIB * KIB - 1, "1024.0 КБ"},  // rounds up, but stays in its unit
        {KIB * KIB, "1.0 МБ"},
        {5 * KIB * KIB * KIB + 512 * KIB * KIB, "5.5 ГБ"},
        {TIB, "1.0 ТБ"},
        {2048 * TIB, "2048.0 ТБ"},
        {INT64_MAX, "8388608.0 ТБ"},
    };
    // The byte count is streamed in to identify the failing case.
    for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

// Rows come in a fixed order: the launcher row, one row per world in input order, then the fixed
// rows. Names are padded to 22 characters plus a space. The 22-character name gets just the space,
// and the longer Cyrillic name is neither cut nor padded. Folders that do not exist count as zero.
TEST(StorageReport, NothingInstalledListsEveryRowAtZero) {
    test::TempDir dir;
    StorageInputs inputs{dir / "appdata",
                         {{"Stonemere", dir / "worlds" / "stonemere"},
                          {"Exactly twenty-two ch.", dir / "worlds" / "a"},
                          {"Северные Королевства мира", dir / "worlds" / "b"}},
                         dir / "instances"};
    // Names count in characters: the Cyrillic ones take two bytes a letter.
    EXPECT_EQ(storage_report(inputs),
              "Korva Launcher         0.0 Б\n"
              "Stonemere              0.0 Б\n"
              "Exactly twenty-two ch. 0.0 Б\n"
              "Северные Королевства мира 0.0 Б\n"
              "Мои сборки             0.0 Б\n"
              "Кэш                    0.0 Б\n"
              "Временные файлы        0.0 Б\n"
              "Резервные копии        0.0 Б");
}

// The launcher row is 100 + 412 = 512, with its cache and backups left out. A world row includes
// its own staging and backup files: 1024 + 512 + 512 = 2048. The backup row sums the app's backups
// and every world's backup files: 1024 + 512 + 512 = 2048. The temp row counts the world's
// staging: 512.
TEST(StorageReport, EachRowSumsItsFolders) {
    test::TempDir dir;
    const fs::path app = dir / "appdata";
    write_bytes(app / "config.json", 100);
    write_bytes(app / "launcher.log", 412);
    write_bytes(app / "cache" / "icons" / "a.png", 2048);
    write_bytes(app / "backups" / "old.zip", 1024);
    const fs::path world = dir / "worlds" / "stonemere";
    write_bytes(world / "mods" / "m.jar", 1024);
    write_bytes(world / ".korva-launcher" / "staging" / "part", 512);
    write_bytes(world / ".korva-launcher" / "backup-files" / "mods" / "old.jar", 512);
    const fs::path other = dir / "worlds" / "duskmoore";
    write_bytes(other / ".korva-launcher" / "backup-files" / "x", 512);
    write_bytes(dir / "instances" / "mine" / "pack.zip", 3 * 1024 * 1024);

    const StorageInputs inputs{app, {{"Stonemere", world}, {"Duskmoore", other}}, dir / "instances"};
    EXPECT_EQ(storage_report(inputs),
              "Korva Launcher         512.0 Б\n"
              "Stonemere              2.0 КБ\n"
              "Duskmoore              512.0 Б\n"
              "Мои сборки             3.0 МБ\n"
              "Кэш                    2.0 КБ\n"
              "Временные файлы        512.0 Б\n"
              "Резервные копии        2.0 КБ");
}

TEST(StorageReport, StopsWhereItIsToldTo) {
    test::TempDir dir;
    for (int i = 0; i < 20; ++i) write_bytes(dir / "instances" / ("f" + std::to_string(i)), 1);
    const StorageInputs inputs{dir / "appdata", {}, dir / "instances"};

    int asked = 0;
    // The stop callback is asked during counting. On the fifth call it returns true, and the
    // report is abandoned as nullopt.
    EXPECT_EQ(storage_report(inputs, [&] { return ++asked == 5; }), std::nullopt);
    EXPECT_EQ(asked, 5) << "nothing is counted after the stop";
    // A callback that never stops lets the report finish.
    EXPECT_NE(storage_report(inputs, [] { return false; }), std::nullopt);
}

}  // namespace
}  // namespace korva::play
