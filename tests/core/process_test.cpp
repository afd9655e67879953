#include "core/process.h"

#ifndef _WIN32

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "core/errors.h"
#include "core/update_lock.h"
#include "descendants.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

TEST(Process, ArgumentsArriveExactlyAsGivenWithNoShellInBetween) {
    std::vector<std::string> tricky = {"two words", "it's \"quoted\"", "a; touch pwned", "$HOME `id` $(id)", "*",
                                       "",          "back\\slash",     "новый мир",      "line\nbreak"};
    std::vector<std::string> args = {"printf", "[%s]"};  // found on PATH
    args.insert(args.end(), tricky.begin(), tricky.end());
    TempDir dir;
    ProcessOptions options;
    options.working_directory = dir.path();

    RunResult result = run_captured(args, 10s, options);

    std::string expected;
    for (const std::string& arg : tricky) expected += "[" + arg + "]";
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(Process, EnvironmentIsInheritedChangedOrReplaced) {
    ::setenv("KORVA_TEST_KEPT", "from the launcher", 1);
    ::setenv("KORVA_TEST_DROPPED", "x", 1);
    struct Case {
        std::string name;
        ProcessOptions options;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    ProcessOptions add, change, replace;
    add.environment = {{"KORVA_TEST_ADDED", "a b=c"}};
    change.environment = {{"KORVA_TEST_KEPT", "replaced"}};
    change.remove_environment = {"KORVA_TEST_DROPPED"};
    replace.clear_environment = true;
    replace.environment = {{"ONLY", "this"}};
    std::vector<Case> cases = {
        {"add", add, {"KORVA_TEST_KEPT=from the launcher", "KORVA_TEST_DROPPED=x", "KORVA_TEST_ADDED=a b=c"}, {}},
        {"change", change, {"KORVA_TEST_KEPT=replaced"}, {"KORVA_TEST_KEPT=from the launcher", "KORVA_TEST_DROPPED=x"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> seen = lines_of(run_captured({"/usr/bin/env"}, 10s, c.options).output);
        for (const std::string& entry : c.present) EXPECT_TRUE(seen.count(entry)) << c.name << ": " << entry;
        for (const std::string& entry : c.absent) EXPECT_FALSE(seen.count(entry)) << c.name << ": " << entry;
    }
    EXPECT_EQ(run_captured({"/usr/bin/env"}, 10s, replace).output, "ONLY=this\n");
}

TEST(Process, WorkingDirectoryIsTheChildsWhileAProgramPathIsOurs) {
    TempDir ours, theirs;
    test::write_text(ours / "where", "#!/bin/sh\npwd -P\n");
    fs::permissions(ours / "where", fs::perms::owner_all);
    ASSERT_EQ(::chdir(ours.path().c_str()), 0);
    ProcessOptions options;
    options.working_directory = theirs.path();

    EXPECT_EQ(run_captured({"./where"}, 10s, options).output, fs::canonical(theirs.path()).string() + "\n");
}

TEST(Process, OutputAndErrorsAreMergedIntoAFileOrAPipe) {
    TempDir dir;
    std::vector<std::string> args = {"/bin/sh", "-c", "echo out; echo err >&2"};
    ProcessOptions to_file;
    to_file.output = Output::file;
    to_file.output_file = dir / "game.log";
    test::write_text(to_file.output_file, "earlier run\n");
    for (int run = 0; run < 2; ++run) EXPECT_EQ(Process::start(args, to_file).wait(), 0);
    EXPECT_EQ(test::read_text(to_file.output_file), "earlier run\nout\nerr\nout\nerr\n");

    ProcessOptions to_pipe;
    to_pipe.output = Output::pipe;
    Process piped = Process::start(args, to_pipe);
    EXPECT_EQ(piped.read_output(10s), (CapturedOutput{"out\nerr\n", "", false}));
    EXPECT_EQ(piped.wait(), 0);
}

TEST(Process, CapturedRunKeepsStreamsApartBoundsThemAndReportsTheExitCode) {
    RunResult result =
        run_captured({"/bin/sh", "-c", "printf out; printf err >&2; head -c 3000000 /dev/zero; exit 3"}, 30s, {}, 1000);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.errors, "err");
    EXPECT_EQ(result.output, "out" + std::string(997, '\0'));
    EXPECT_TRUE(result.truncated);
}

TEST(Process, BadRequestsFailBeforeAnythingStarts) {
    TempDir dir;
    test::write_text(dir / "outside.log", "untouched");
    fs::create_symlink(dir / "outside.log", dir / "linked.log");
    ProcessOptions missing_directory, linked_output, nameless_variable, unnamed_file;
    missing_directory.working_directory = dir / "missing";
    linked_output.output = Output::file;
    linked_output.output_file = dir / "linked.log";
    nameless_variable.environment = {{"A=B", "value"}};
    unnamed_file.output = Output::file;
    struct Case {
        std::string name;
        std::vector<std::string> args;
        ProcessOptions options;
        int code;  // 0: a ValueError is expected
    };
    std::vector<Case> cases = {
        {"no program", {}, {}, 0},
        {"NUL in an argument", {"printf", std::string("a\0b", 3)}, {}, 0},
        {"'=' in a variable name", {"printf", "x"}, nameless_variable, 0},
        {"file output without a file", {"printf", "x"}, unnamed_file, 0},
        {"missing program", {"/nonexistent/program"}, {}, ENOENT},
        {"missing program on PATH", {"korva-no-such-program"}, {}, ENOENT},
        {"missing working directory", {"printf", "x"}, missing_directory, ENOENT},
        {"output file is a link", {"printf", "x"}, linked_output, ELOOP},
    };
    for (const Case& c : cases) {
        try {
            Process::start(c.args, c.options);
            ADD_FAILURE() << c.name << ": started";
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
        } catch (const ValueError& e) {
            EXPECT_EQ(c.code, 0) << c.name << ": " << e.what();
        }
    }
    EXPECT_EQ(test::read_text(dir / "outside.log"), "untouched");
}

TEST(Process, TimeOutKillsAndReapsTheWholeTree) {
    test::adopt_orphans();
    TempDir dir;
    ProcessOptions options;
    options.working_directory = dir.path();

    EXPECT_THROW(
        run_captured({"/bin/sh", "-c", "echo $$ > child; sleep 60 & echo $! > grandchild; wait"}, 1500ms, options),
        TimeoutError);

    pid_t child = test::read_pid_file(dir / "child", 0ms);
    pid_t grandchild = test::read_pid_file(dir / "grandchild", 0ms);
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child))) << "the child was left as a zombie";
    std::optional<int> status = test::reap(grandchild, 10s);
    ASSERT_TRUE(status.has_value()) << "the grandchild still runs";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
}

TEST(Process, KillTreeStopsChildAndGrandchildWhileAnotherThreadWaits) {
    test::adopt_orphans();
    TempDir dir;
    ProcessOptions options;
    options.working_directory = dir.path();
    Process game = Process::start({"/bin/sh", "-c", "sleep 60 & echo $! > grandchild; wait"}, options);
    pid_t grandchild = test::read_pid_file(dir / "grandchild", 10s);
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(game.wait_for(0ms), std::nullopt);
    std::future<int> waiter = std::async(std::launch::async, [&] { return game.wait(); });

    game.kill_tree();

    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), -SIGKILL);
    std::optional<int> status = test::reap(grandchild, 10s);
    ASSERT_TRUE(status.has_value()) << "the grandchild still runs";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    EXPECT_NO_THROW(game.kill_tree());  // after reaping its group id is no longer ours to signal
    EXPECT_EQ(game.wait_for(0ms), -SIGKILL);
}

TEST(Process, ChildInheritsNothingButItsStandardStreams) {
    // A descriptor some library opened without close-on-exec, and descriptors of our own.
    int careless = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(careless, 0);
    TempDir dir;
    UpdateLock lock(dir / "state");
    ProcessOptions options;
    options.output = Output::file;
    options.output_file = dir / "child.log";

    Process child = Process::start({"sleep", "60"}, options);

    // The child's own start may hold a descriptor for a moment (the dynamic loader reading a
    // library); one inherited from us stays for good.
    const std::set<std::string> standard = {"0", "1", "2"};
    std::set<std::string> descriptors;
    fs::path fd_dir = "/proc/" + std::to_string(child.pid()) + "/fd";
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms)) {
        descriptors.clear();
        for (const auto& entry : fs::directory_iterator(fd_dir)) descriptors.insert(entry.path().filename().string());
        if (descriptors == standard) break;
    }
    EXPECT_EQ(descriptors, standard);
    EXPECT_EQ(fs::read_symlink(fd_dir / "0"), "/dev/null");
    EXPECT_EQ(fs::read_symlink(fd_dir / "1"), fs::canonical(dir / "child.log"));
    child.kill_tree();
    EXPECT_EQ(child.wait(), -SIGKILL);
    ::close(careless);
}

TEST(Process, ChildrenStartedFromManyThreadsAtOnceKeepTheirOwnOutput) {
    std::vector<std::future<void>> workers;
    for (int worker = 0; worker < 6; ++worker) {
        workers.push_back(std::async(std::launch::async, [worker] {
            for (int run = 0; run < 10; ++run) {
                std::string tag = std::to_string(worker) + "/" + std::to_string(run);
                RunResult result = run_captured({"printf", "%s", tag}, 30s);
                EXPECT_EQ(result.output, tag);
                EXPECT_EQ(result.exit_code, 0);
            }
        }));
    }
    for (auto& worker : workers) worker.get();
}

TEST(Process, AChildNobodyWaitsForIsStillReaped) {
    pid_t pid;
    {
        Process quick = Process::start({"true"});
        pid = static_cast<pid_t>(quick.pid());
    }
    fs::path entry = "/proc/" + std::to_string(pid);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fs::exists(entry) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(entry)) << "left behind as a zombie";
}

}  // namespace
}  // namespace korva::core

#endif
