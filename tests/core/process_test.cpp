#include "core/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "core/errors.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <cstdint>
#include <mutex>

#include "core/environment.h"
#include "core/path_text.h"
#include "support/links.h"
#include "windows_child.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/update_lock.h"
#include "descendants.h"
#endif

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

// A request that must fail before anything starts: with a ValueError (code 0) or with a
// FileSystemError of the system's `code`.
struct BadRequest {
    std::string name;
    std::vector<std::string> args;
    ProcessOptions options;
    int code;
};

void expect_refused(const std::vector<BadRequest>& cases) {
    for (const BadRequest& c : cases) {
        try {
            Process::start(c.args, c.options);
            ADD_FAILURE() << c.name << ": started";
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
        } catch (const ValueError& e) {
            EXPECT_EQ(c.code, 0) << c.name << ": " << e.what();
        }
    }
}

// A child that writes "out" to its output and "err" to its errors, then three million NUL bytes
// more to its output, and exits with 3.
std::vector<std::string> flooding_child() {
#ifdef _WIN32
    return {test::test_child_arg(), "flood", "3000000", "3"};
#else
    return {"/bin/sh", "-c", "printf out; printf err >&2; head -c 3000000 /dev/zero; exit 3"};
#endif
}

TEST(Process, CapturedRunKeepsStreamsApartBoundsThemAndReportsTheExitCode) {
    RunResult result = run_captured(flooding_child(), 60s, {}, 1000);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.errors, "err");
    EXPECT_EQ(result.output, "out" + std::string(997, '\0'));
    EXPECT_TRUE(result.truncated);
}

#ifndef _WIN32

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
    std::vector<BadRequest> cases = {
        {"no program", {}, {}, 0},
        {"NUL in an argument", {"printf", std::string("a\0b", 3)}, {}, 0},
        {"'=' in a variable name", {"printf", "x"}, nameless_variable, 0},
        {"file output without a file", {"printf", "x"}, unnamed_file, 0},
        {"missing program", {"/nonexistent/program"}, {}, ENOENT},
        {"missing program on PATH", {"korva-no-such-program"}, {}, ENOENT},
        {"missing working directory", {"printf", "x"}, missing_directory, ENOENT},
        {"output file is a link", {"printf", "x"}, linked_output, ELOOP},
    };
    expect_refused(cases);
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

#else  // Windows: the same behaviours, shown with korva_test_child.exe in place of the shell's tools

using test::test_child_arg;

// The directory a child printed with "cwd".
fs::path printed_directory(const std::string& output) {
    return path_from_utf8(output.substr(0, output.find('\n')));
}

// The child's and the grandchild's pids from a "tree" report.
std::pair<DWORD, DWORD> tree_pids(const std::string& report) {
    std::istringstream in(report);
    unsigned long child = 0, grandchild = 0;
    in >> child >> grandchild;
    return {static_cast<DWORD>(child), static_cast<DWORD>(grandchild)};
}

// Every line must come back from CommandLineToArgvW as it went in, the program's own path too:
// one with a space and non-ASCII letters takes the other quoting rule of the first argument.
TEST(Process, ArgumentsArriveExactlyAsGivenWithNoShellInBetween) {
    std::vector<std::string> tricky = {
        "two words", "it's \"quoted\"", "\"", "back\\slash", "trailing\\", "two trailing\\\\", "C:\\my dir\\",
        "a\\\"b",    "a\\\\\"b",        "",   "  ",          "новый мир",  "line\nbreak",      "tab\there",
        "a&b|c>d",   "%PATH%",          "*",  "^\"^"};
    TempDir dir;
    fs::path odd_place = dir / "мир с пробелом" / "child copy.exe";
    fs::create_directories(odd_place.parent_path());
    fs::copy_file(test::test_child(), odd_place);
    std::string expected;
    for (const std::string& arg : tricky) expected += "[" + arg + "]";

    for (const std::string& program : {test_child_arg(), utf8_of(odd_place)}) {
        std::vector<std::string> args = {program, "args"};
        args.insert(args.end(), tricky.begin(), tricky.end());
        RunResult result = run_captured(args, 30s);
        EXPECT_EQ(result.output, expected) << program;
        EXPECT_EQ(result.exit_code, 0) << program;
    }
}

TEST(Process, EnvironmentIsInheritedChangedOrReplacedWithNamesInAnyCase) {
    set_env("KORVA_TEST_KEPT", "from the launcher");
    set_env("KORVA_TEST_DROPPED", "x");
    struct Case {
        std::string name;
        ProcessOptions options;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    ProcessOptions add, change, replace;
    add.environment = {{"KORVA_TEST_ADDED", "a b=c"}, {"KORVA_TEST_WIDE", "мир"}};
    change.environment = {{"korva_test_kept", "replaced"}};  // Windows names ignore case
    change.remove_environment = {"Korva_Test_Dropped"};
    replace.clear_environment = true;
    replace.environment = {{"ONLY", "this"}};
    std::vector<Case> cases = {
        {"add",
         add,
         {"KORVA_TEST_KEPT=from the launcher", "KORVA_TEST_DROPPED=x", "KORVA_TEST_ADDED=a b=c", "KORVA_TEST_WIDE=мир"},
         {}},
        {"change",
         change,
         {"korva_test_kept=replaced"},
         {"KORVA_TEST_KEPT=from the launcher", "KORVA_TEST_KEPT=replaced", "KORVA_TEST_DROPPED=x"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> seen = lines_of(run_captured({test_child_arg(), "env"}, 30s, c.options).output);
        for (const std::string& entry : c.present) EXPECT_TRUE(seen.count(entry)) << c.name << ": " << entry;
        for (const std::string& entry : c.absent) EXPECT_FALSE(seen.count(entry)) << c.name << ": " << entry;
    }
    std::set<std::string> replaced = lines_of(run_captured({test_child_arg(), "env"}, 30s, replace).output);
    if (test::under_wine()) {
        // Wine adds its own variables and SystemRoot/SystemDrive to every new process.
        std::erase_if(replaced, [](const std::string& entry) {
            return entry.starts_with("WINE") || entry.starts_with("SystemRoot=") || entry.starts_with("SystemDrive=");
        });
    }
    EXPECT_EQ(replaced, std::set<std::string>{"ONLY=this"});
}

// A bare name is looked up on PATH alone: a program planted in the launcher's working directory
// (or beside the launcher) is never started in its place.
TEST(Process, WorkingDirectoryIsTheChildsWhileAProgramPathIsOursAndABareNameComesFromPath) {
    TempDir ours, theirs, on_path;
    struct Restore {
        fs::path directory;
        ~Restore() { fs::current_path(directory); }  // before the folders go: a working directory cannot be deleted
    } restore{fs::current_path()};
    fs::copy_file(test::test_child(), ours / "where.exe");
    fs::copy_file(test::test_child(), ours / "korva-planted.exe");
    fs::copy_file(test::test_child(), on_path / "korva-on-path.exe");
    set_env("PATH", utf8_of(on_path.path()) + ";" + env("PATH").value_or(""));
    fs::current_path(ours.path());
    ProcessOptions options;
    options.working_directory = theirs.path();

    for (const std::string& program : {std::string(".\\where.exe"), std::string("korva-on-path")}) {
        RunResult result = run_captured({program, "cwd"}, 30s, options);
        EXPECT_TRUE(fs::equivalent(printed_directory(result.output), theirs.path()))
            << program << ": " << result.output;
    }
    try {
        Process::start({"korva-planted", "cwd"}, options);
        ADD_FAILURE() << "a program in our working directory was started";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND) << e.what();
    }
}

TEST(Process, OutputAndErrorsAreMergedIntoAFileOrAPipeOrPassedOn) {
    TempDir dir;
    std::vector<std::string> args = {test_child_arg(), "out-err"};
    ProcessOptions to_file;
    to_file.output = Output::file;
    to_file.output_file = dir / "журнал.log";
    test::write_text(to_file.output_file, "earlier run\n");
    for (int run = 0; run < 2; ++run) EXPECT_EQ(Process::start(args, to_file).wait(), 0);
    EXPECT_EQ(test::read_text(to_file.output_file), "earlier run\nout\nerr\nout\nerr\n");
    to_file.output_file = dir / "new.log";
    EXPECT_EQ(Process::start(args, to_file).wait(), 0);
    EXPECT_EQ(test::read_text(to_file.output_file), "out\nerr\n");

    ProcessOptions to_pipe;
    to_pipe.output = Output::pipe;
    Process piped = Process::start(args, to_pipe);
    EXPECT_EQ(piped.read_output(30s), (CapturedOutput{"out\nerr\n", "", false}));
    EXPECT_EQ(piped.wait(), 0);

    // The relay passes its own streams on to a child of its own; with none open, the child
    // writes to the null device instead of failing.
    EXPECT_EQ(run_captured({test_child_arg(), "relay", "inherit"}, 30s), (RunResult{0, "out\n", "err\n", false}));
    EXPECT_EQ(run_captured({test_child_arg(), "relay", "closed"}, 30s), (RunResult{0, "", "", false}));
}

// A hidden child gets a console without a window (CREATE_NO_WINDOW) and is told to hide
// (SW_HIDE, 0); further flags reach CreateProcessW as they are.
TEST(Process, ConsoleWindowIsHiddenAndCreationFlagsAreApplied) {
    ProcessOptions detached;
    detached.hidden = false;
    detached.windows_creation_flags = DETACHED_PROCESS;
    EXPECT_EQ(run_captured({test_child_arg(), "startup"}, 30s).output, "show=0 console=yes");
    EXPECT_EQ(run_captured({test_child_arg(), "startup"}, 30s, detached).output, "show=none console=no");
}

TEST(Process, BadRequestsFailBeforeAnythingStarts) {
    TempDir dir;
    fs::create_directory(dir / "folder.log");
    // CreateProcessW hands a batch file to cmd.exe, which would run "ver" out of "x&ver".
    test::write_text(dir / "probe.cmd", "@echo [%1]\r\n");
    ProcessOptions missing_directory, nameless_variable, unnamed_file, folder_output, output_in_missing_folder;
    missing_directory.working_directory = dir / "missing";
    nameless_variable.environment = {{"A=B", "value"}};
    unnamed_file.output = Output::file;
    folder_output.output = Output::file;
    folder_output.output_file = dir / "folder.log";
    output_in_missing_folder.output = Output::file;
    output_in_missing_folder.output_file = dir / "нет" / "game.log";  // named in the message
    const std::string child = test_child_arg();
    std::vector<BadRequest> cases = {
        {"no program", {}, {}, 0},
        {"NUL in an argument", {child, std::string("a\0b", 3)}, {}, 0},
        {"argument not UTF-8", {child, "\xff"}, {}, 0},
        {"quote in the program path", {"C:\\a\"b.exe"}, {}, 0},
        {"batch file", {utf8_of(dir / "probe.cmd"), "x&ver"}, {}, 0},
        {"batch file named with a trailing dot", {utf8_of(dir / "probe.CMD. "), "x&ver"}, {}, 0},
        {"'=' in a variable name", {child, "args"}, nameless_variable, 0},
        {"file output without a file", {child, "args"}, unnamed_file, 0},
        {"missing program", {utf8_of(dir / "nonexistent" / "program.exe")}, {}, ERROR_FILE_NOT_FOUND},
        {"missing program on PATH", {"korva-no-such-program"}, {}, ERROR_FILE_NOT_FOUND},
        {"missing working directory", {child, "args"}, missing_directory, ERROR_DIRECTORY},
        {"output file is a folder", {child, "args"}, folder_output, ERROR_ACCESS_DENIED},
        {"output file in a missing folder", {child, "args"}, output_in_missing_folder, ERROR_PATH_NOT_FOUND},
    };
    expect_refused(cases);
}

// The log file is opened as the link itself and refused, so nothing is appended to its target.
TEST(Process, OutputFileThatIsALinkIsRefused) {
    TempDir dir;
    KORVA_SKIP_WITHOUT_LINKS();
    test::write_text(dir / "outside.log", "untouched");
    test::create_link(dir / "outside.log", dir / "linked.log");
    ProcessOptions options;
    options.output = Output::file;
    options.output_file = dir / "linked.log";

    EXPECT_THROW(Process::start({test_child_arg(), "out-err"}, options), ValueError);
    EXPECT_EQ(test::read_text(dir / "outside.log"), "untouched");
}

TEST(Process, TimeOutKillsTheWholeTree) {
    TempDir dir;
    EXPECT_THROW(run_captured({test_child_arg(), "tree", utf8_of(dir / "pids")}, 3s), TimeoutError);

    auto [child, grandchild] = tree_pids(test::read_report(dir / "pids", 0ms));
    ASSERT_GT(child, 0u);
    ASSERT_GT(grandchild, 0u);
    EXPECT_TRUE(test::process_ended(child, 0ms));  // run_captured waited for it
    EXPECT_TRUE(test::process_ended(grandchild, 10s)) << "the grandchild still runs";
    test::kill_process(grandchild);
}

// Windows has no request to end a windowless child: terminate stops the tree as kill_tree does.
TEST(Process, KillTreeAndTerminateStopChildAndGrandchildWhileAnotherThreadWaits) {
    for (bool terminate : {false, true}) {
        TempDir dir;
        Process game = Process::start({test_child_arg(), "tree", utf8_of(dir / "pids")});
        auto [child, grandchild] = tree_pids(test::read_report(dir / "pids", 30s));
        ASSERT_EQ(child, game.pid());
        ASSERT_GT(grandchild, 0u);
        EXPECT_EQ(game.wait_for(0ms), std::nullopt);
        std::future<int> waiter = std::async(std::launch::async, [&] { return game.wait(); });

        if (terminate)
            game.terminate();
        else
            game.kill_tree();

        ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiter.get(), 1) << "the job's exit code";
        EXPECT_TRUE(test::process_ended(grandchild, 10s)) << "the grandchild still runs";
        EXPECT_NO_THROW(game.kill_tree());  // a child waited for is not touched again
        EXPECT_EQ(game.wait_for(0ms), 1);
        test::kill_process(grandchild);
    }
}

// A launcher started inside a job (by a store's sandbox, a game client) still stops whole trees:
// its children's jobs nest in that one, or taskkill stops the tree where they cannot.
TEST(Process, KillTreeStopsTheTreeWhenTheLauncherRunsInAJob) {
    HANDLE outer = CreateJobObjectW(nullptr, nullptr);
    ASSERT_TRUE(outer && AssignProcessToJobObject(outer, GetCurrentProcess()));
    TempDir dir;
    Process game = Process::start({test_child_arg(), "tree", utf8_of(dir / "pids")});
    auto [child, grandchild] = tree_pids(test::read_report(dir / "pids", 30s));
    ASSERT_GT(grandchild, 0u);

    game.kill_tree();

    EXPECT_EQ(game.wait_for(10s), 1);
    EXPECT_TRUE(test::process_ended(grandchild, 10s)) << "the grandchild still runs";
    test::kill_process(grandchild);
}

TEST(Process, ADroppedProcessKeepsRunning) {
    DWORD pid;
    { pid = static_cast<DWORD>(Process::start({test_child_arg(), "sleep", "60000"}).pid()); }
    EXPECT_FALSE(test::process_ended(pid, 500ms));
    test::kill_process(pid);
}

// Handles our process opened inheritable (as a careless library may) or not: the child sees
// neither under the value they have here, while its standard output is the log file.
TEST(Process, ChildInheritsNothingButItsStandardStreams) {
    TempDir dir;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const char* name, SECURITY_ATTRIBUTES* attributes) {
        return CreateFileW((dir / name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, attributes, CREATE_ALWAYS, 0,
                           nullptr);
    };
    HANDLE careless = open("careless.txt", &inheritable), ours = open("ours.txt", nullptr);
    ASSERT_NE(careless, INVALID_HANDLE_VALUE);
    ASSERT_NE(ours, INVALID_HANDLE_VALUE);
    ProcessOptions options;
    options.output = Output::file;
    options.output_file = dir / "child.log";

    auto value = [](HANDLE handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); };
    EXPECT_EQ(Process::start({test_child_arg(), "handles", value(careless), value(ours)}, options).wait(), 0);

    EXPECT_THAT(test::read_text(dir / "child.log"), testing::MatchesRegex(R"(\[.*child\.log\]\[closed\]\[closed\])"));
    CloseHandle(careless);
    CloseHandle(ours);
}

// Long-lived children start all the while: none may pick up the pipe of a short one, or that
// one's output would stay open until the long one ends.
TEST(Process, ChildrenStartedFromManyThreadsAtOnceKeepTheirOwnOutput) {
    std::mutex mutex;
    std::vector<Process> sleepers;
    std::vector<std::future<void>> workers;
    for (int worker = 0; worker < 6; ++worker) {
        workers.push_back(std::async(std::launch::async, [&, worker] {
            for (int run = 0; run < 8; ++run) {
                if (worker % 3 == 0) {
                    Process sleeper = Process::start({test_child_arg(), "sleep", "60000"});
                    std::lock_guard lock(mutex);
                    sleepers.push_back(std::move(sleeper));
                    continue;
                }
                std::string tag = std::to_string(worker) + "/" + std::to_string(run);
                RunResult result = run_captured({test_child_arg(), "args", tag}, 30s);
                EXPECT_EQ(result.output, "[" + tag + "]");
                EXPECT_EQ(result.exit_code, 0);
            }
        }));
    }
    for (auto& worker : workers) worker.get();
    for (Process& sleeper : sleepers) {
        sleeper.kill_tree();
        sleeper.wait();
    }
}

#endif

}  // namespace
}  // namespace korva::core
