#include "core/file_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>

#include "core/errors.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicWrite, CreatesParentsReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    fs::path target = dir / "a/b/state.json";
    write_file_atomically(target, "first", ".", ".part");
    write_file_atomically(target, "second", ".", ".part");
    EXPECT_EQ(test::read_text(target), "second");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"state.json"});
}

TEST(AtomicWrite, FailedWriteKeepsOldContentAndRemovesTemporary) {
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is simulated with a file size limit (setrlimit) in a forked child";
#else
    // A full disk, simulated with a file-size limit in a child process.
    TempDir dir;
    fs::path target = dir / "launcher.json";
    test::write_text(target, "old");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write_file_atomically(target, std::string(4096, 'x'), ".", ".part");
        } catch (const FileSystemError& e) {
            _exit(e.code() == EFBIG ? 7 : 8);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(test::read_text(target), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"launcher.json"});
#endif
}

TEST(ReadFile, MissingIsNothingOtherFailuresThrow) {
    TempDir dir;
    EXPECT_FALSE(read_file(dir / "missing").has_value());
    EXPECT_THROW(read_file(dir.path()), FileSystemError);  // a directory cannot be read as a file
}

}  // namespace
}  // namespace korva::core
