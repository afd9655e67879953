#include "core/atomic_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <functional>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core_test_helpers.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::expect_error;
using test_helpers::snapshot;

TEST(ReplaceFile, MovesTheStagedFileIntoPlaceWhenItsDigestMatches) {
    test::TempDir dir;
    test::write_text(dir / "mods/a.jar", "old");
    test::write_text(dir / "mods/a.jar.part", "new");
    replace_file(dir / "mods/a.jar.part", dir / "mods/a.jar", sha256_hex("new"));
    test::write_text(dir / "staging/b.jar", "plain");
    replace_file(dir / "staging/b.jar", dir / "mods/b.jar");
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{
                  {"mods", "<dir>"}, {"mods/a.jar", "new"}, {"mods/b.jar", "plain"}, {"staging", "<dir>"}}));
}

TEST(ReplaceFile, RefusalsLeaveBothFilesAsTheyWere) {
    test::TempDir dir;
    test::TempDir outside;
    test::write_text(outside / "payload.jar", "outside");
    test::write_text(dir / "mods/a.jar", "old");
    test::write_text(dir / "mods/staged", "new");
    fs::create_directories(dir / "mods/staged-dir");
    const bool links = test::links_available();
    if (links) test::create_link(outside / "payload.jar", dir / "mods/staged-link");
#ifndef _WIN32
    ::mkfifo((dir / "mods/staged-fifo").c_str(), 0600);  // Windows has no FIFOs among its files
#endif
    struct Case {
        const char* source;
        std::optional<std::string> digest;
        const char* error;
    };
    std::vector<Case> cases = {
        {"mods/staged", sha256_hex("other"), "Staged file hash mismatch"},
        {"mods/staged-dir", std::nullopt, "Source is a reparse point/directory"},
    };
    // Refused by the path check before anything is opened.
    if (links) cases.push_back({"mods/staged-link", std::nullopt, "Symlink/junction/reparse point is not allowed"});
#ifndef _WIN32
    cases.push_back({"mods/staged-fifo", std::nullopt, "Source is a reparse point/directory"});
#endif
    const auto before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        expect_error<ValueError>([&] { replace_file(dir / c.source, dir / "mods/a.jar", c.digest); }, c.error);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    EXPECT_EQ(test::read_text(outside / "payload.jar"), "outside");
}

TEST(ReplaceFile, StagedFileBeyondTheByteLimitIsRefused) {
    test::TempDir dir;
    const fs::path staged = dir / "big.part";
    // Sparse: one byte more than any staged file may hold, without using the disk.
    test::write_text(staged, "");
    fs::resize_file(staged, MAX_FILE_BYTES + 1);
    expect_error<ValueError>([&] { replace_file(staged, dir / "big", std::string(64, '0')); },
                             "Staged file exceeds byte limit");
    EXPECT_TRUE(fs::exists(staged));
    EXPECT_FALSE(fs::exists(dir / "big"));
}

TEST(AtomicCopy, CopiesIntoANewDirectoryAndLeavesNoTemporary) {
    test::TempDir dir;
    test::write_text(dir / "world/level.dat", "level");
    atomic_copy(dir / "world/level.dat", dir / "backup/1/level.dat", sha256_hex("level"));
    EXPECT_EQ(test::read_text(dir / "backup/1/level.dat"), "level");
    EXPECT_EQ(snapshot(dir / "backup"), (std::map<std::string, std::string>{{"1", "<dir>"}, {"1/level.dat", "level"}}));
}

TEST(AtomicCopy, WrongContentNeverTakesTheTargetsName) {
    test::TempDir dir;
    test::write_text(dir / "world/level.dat", "changed");
    test::write_text(dir / "backup/level.dat", "previous");
    const auto before = snapshot(dir.path());
    expect_error<ValueError>(
        [&] { atomic_copy(dir / "world/level.dat", dir / "backup/level.dat", sha256_hex("level")); },
        "Backup hash mismatch");
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(AtomicJson, WritesTheFileFormatThroughATemporaryInANewDirectory) {
    test::TempDir dir;
    Json data = Json::object();
    data["zeta"] = 1;
    data["name"] = "Мир";
    data["list"] = Json::array({1.5, true, nullptr});
    data["empty"] = Json::object();
    atomic_json(dir / ".korva-launcher/pack.json", data);
    EXPECT_EQ(test::read_text(dir / ".korva-launcher/pack.json"),
              "{\n  \"zeta\": 1,\n  \"name\": \"Мир\",\n  \"list\": [\n    1.5,\n    true,\n    null\n  ],\n"
              "  \"empty\": {}\n}");
    EXPECT_EQ(snapshot(dir / ".korva-launcher").size(), 1u);
}

TEST(AtomicJson, UnwritableValueTouchesNothing) {
    test::TempDir dir;
    Json data = {{"name", "\xff"}};
    EXPECT_THROW(atomic_json(dir / "state/pack.json", data), ValueError);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A full disk, simulated with a file-size limit in a child process (the tests run as root, so
// permissions cannot stand in for it). Each writer must fail with the OS error, keep the old
// target and leave no temporary file.
TEST(AtomicWriters, FullDiskKeepsTheOldFileAndLeavesNoTemporary) {
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is simulated with a file size limit (setrlimit) in a forked child";
#else
    const std::string big(64 * 1024, 'x');
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)> > > writers = {
        {"atomic_json",
         [&](const fs::path& dir) {
             atomic_json(dir / "target", Json{{"big", big}});
         }},
        {"atomic_copy", [&](const fs::path& dir) { atomic_copy(dir / "source", dir / "target"); }},
        {"write_file_atomically", [&](const fs::path& dir) { write_file_atomically(dir / "target", big); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        test::write_text(dir / "target", "old");
        test::write_text(dir / "source", big);
        const auto before = snapshot(dir.path());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                write(dir.path());
            } catch (const FileSystemError& e) {
                ::_exit(e.code() == EFBIG ? 0 : 2);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: another OS error, 3: another kind of error";
        EXPECT_EQ(snapshot(dir.path()), before);
    }
#endif
}

}  // namespace
}  // namespace korva::core
