#include "core/update_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "core/errors.h"
#include "core/process.h"
#include "support/links.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "core/path_text.h"
#include "windows_child.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descendants.h"
#endif

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using testing::StrEq;
using testing::ThrowsMessage;

const char* const BUSY = "Другая операция обновления уже выполняется";

void expect_busy(const fs::path& root) {
    EXPECT_THAT([&] { UpdateLock lock(root); }, ThrowsMessage<RuntimeError>(StrEq(BUSY)));
}

class UpdateLockTest : public testing::Test {
protected:
    TempDir dir;
    fs::path root = dir / "game/.korva-launcher";
};

TEST_F(UpdateLockTest, IsNotReentrantAndHoldsPerDirectory) {
    std::optional<UpdateLock> first(std::in_place, root);
    expect_busy(root);  // the same thread again
    std::async(std::launch::async, [&] { expect_busy(root); }).get();
    EXPECT_NO_THROW(UpdateLock other(dir / "other-world/.korva-launcher"));

    UpdateLock moved(std::move(*first));
    first.reset();
    expect_busy(root);  // a moved lock is still held

    { UpdateLock released = std::move(moved); }
    EXPECT_NO_THROW(UpdateLock again(root));
}

TEST_F(UpdateLockTest, SerializedRunsTheBodyUnderTheLockAndAlwaysReleasesIt) {
    int value = 0;
    int& answer = serialized(root, [&]() -> int& {
        EXPECT_THAT([&] { serialized(root, [] {}); }, ThrowsMessage<RuntimeError>(StrEq(BUSY)));
        value = 42;
        return value;
    });
    EXPECT_EQ(&answer, &value);
    EXPECT_EQ(value, 42);

    EXPECT_THAT([&] { serialized(root, [] { throw ValueError("install failed"); }); },
                ThrowsMessage<ValueError>(StrEq("install failed")));
    EXPECT_NO_THROW(serialized(root, [] {}));
}

TEST_F(UpdateLockTest, LockFileIsCreatedEmptyAndNeverChanged) {
    { UpdateLock lock(root); }
    EXPECT_EQ(test::read_text(root / "update.lock"), "");

    test::write_text(root / "update.lock", "written by someone else");
    {
        UpdateLock lock(root);
        expect_busy(root);
    }
    EXPECT_EQ(test::read_text(root / "update.lock"), "written by someone else");
}

// Odd files under the lock file's name are refused and nothing outside is touched: a directory,
// a FIFO where the system has them, links where it makes them (to a file, to nothing yet, and
// above the root).
TEST_F(UpdateLockTest, LinksOrOddFilesInPlaceOfTheLockFileAreRefusedAndNothingOutsideIsTouched) {
    fs::path outside = dir / "outside";
    fs::create_directories(outside);
    test::write_text(outside / "victim", "keep");
    const bool links = test::links_available();
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> plant;  // gets the directory to lock
    };
    std::vector<Case> cases = {
        {"lock file is a directory", [&](const fs::path& r) { fs::create_directory(r / "update.lock"); }},
    };
#ifndef _WIN32
    cases.push_back(
        {"lock file is a FIFO", [&](const fs::path& r) { ASSERT_EQ(::mkfifo((r / "update.lock").c_str(), 0600), 0); }});
#endif
    if (links) {
        cases.push_back({"lock file links to a file",
                         [&](const fs::path& r) { test::create_link(outside / "victim", r / "update.lock"); }});
        cases.push_back({"lock file links to nothing yet",
                         [&](const fs::path& r) { test::create_link(outside / "new", r / "update.lock"); }});
    }
    int index = 0;
    for (const Case& c : cases) {
        fs::path r = dir / ("world-" + std::to_string(index++));
        fs::create_directories(r);
        c.plant(r);
        EXPECT_THROW(UpdateLock lock(r), Error) << c.name;
        EXPECT_THROW(update_lock_held(r), Error) << c.name;
    }
    if (links) {
        test::create_directory_link(outside, dir / "linked-root");
        EXPECT_THROW(UpdateLock lock(dir / "linked-root"), Error);
        // A link higher up is refused by the path policy too, before anything is created below it.
        try {
            UpdateLock lock(dir / "linked-root" / "world" / ".korva-launcher");
            ADD_FAILURE() << "a root below a link was locked";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "Symlink/junction/reparse point is not allowed");
        }
    }
    EXPECT_FALSE(fs::exists(outside / "world"));
    EXPECT_EQ(test::read_text(outside / "victim"), "keep");
    EXPECT_FALSE(fs::exists(outside / "new"));
    EXPECT_FALSE(fs::exists(outside / "update.lock"));
}

#ifndef _WIN32

// A forked process that takes the lock of `root`, runs `holding` while it holds it and reports
// the number `holding` answers. Then it either stays until killed or ends at once through
// _exit, releasing nothing by hand, the way a crashed launcher ends.
struct Holder {
    pid_t pid;
    long report;
};

Holder fork_holder(const fs::path& root, bool stay, const std::function<long()>& holding) {
    int channel[2];
    EXPECT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        try {
            UpdateLock lock(root);
            long report = holding();
            if (::write(channel[1], &report, sizeof report) != sizeof report) ::_exit(2);
            while (stay) ::pause();
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    ::close(channel[1]);
    long report = 0;
    bool reported = ::read(channel[0], &report, sizeof report) == sizeof report;
    ::close(channel[0]);
    EXPECT_TRUE(reported) << "the holder could not take the lock";
    return {pid, reported ? report : 0};
}

TEST_F(UpdateLockTest, AnotherProcessHoldingItMakesUsFailAtOnceUntilItDies) {
    Holder holder = fork_holder(root, true, [] { return 0L; });

    expect_busy(root);

    ASSERT_EQ(::kill(holder.pid, SIGKILL), 0);
    ASSERT_TRUE(test::reap(holder.pid, 10s).has_value());
    EXPECT_NO_THROW(UpdateLock lock(root));
}

// The holder starts a long-running grandchild and then ends without releasing anything. If the
// grandchild had inherited the lock's descriptor, it would keep the lock alive for as long as it
// runs (a game started during an update, a crashed launcher).
TEST_F(UpdateLockTest, AGrandchildStartedWhileHoldingItDoesNotKeepIt) {
    test::adopt_orphans();
    struct Case {
        std::string name;
        std::function<long()> start_grandchild;
    };
    std::vector<Case> cases = {
        {"through the process layer",
         [] {
             return static_cast<long>(Process::start({"sleep", "60"}).pid());
         }},
        {"through a plain fork and exec",
         [] {
             // The pipe closes when exec has happened: from then on only close-on-exec protects the lock.
             int exec_done[2];
             if (::pipe2(exec_done, O_CLOEXEC) != 0) return -1L;
             pid_t pid = ::fork();
             if (pid == 0) {
                 ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
                 ::_exit(127);
             }
             ::close(exec_done[1]);
             char ignored;
             [[maybe_unused]] ssize_t n = ::read(exec_done[0], &ignored, 1);
             return static_cast<long>(pid);
         }},
    };
    for (const Case& c : cases) {
        Holder holder = fork_holder(root, false, c.start_grandchild);
        auto grandchild = static_cast<pid_t>(holder.report);
        ASSERT_GT(grandchild, 0) << c.name;
        ASSERT_TRUE(test::reap(holder.pid, 10s).has_value()) << c.name;

        EXPECT_TRUE(test::running(grandchild)) << c.name;
        EXPECT_NO_THROW(UpdateLock lock(root)) << c.name;

        ::kill(grandchild, SIGKILL);
        test::reap(grandchild, 10s);
    }
}

#else  // Windows

// The test child as a second launcher: it takes the lock of `root`, writes what became of it to
// `report` and then does `then` (see test_child.cpp).
Process start_holder(const fs::path& root, const fs::path& report, const std::string& then) {
    return Process::start({test::test_child_arg(), "lock", utf8_of(root), utf8_of(report), then});
}

TEST_F(UpdateLockTest, AnotherProcessHoldingItMakesUsFailAtOnceUntilItDies) {
    {
        UpdateLock ours(root);
        Process refused = start_holder(root, dir / "refused", "hold");
        EXPECT_EQ(refused.wait(), 3);
        EXPECT_EQ(test::read_report(dir / "refused", 0ms), "busy");
    }
    Process holder = start_holder(root, dir / "report", "hold");
    ASSERT_EQ(test::read_report(dir / "report", 30s), "locked");

    const auto started = std::chrono::steady_clock::now();
    expect_busy(root);
    EXPECT_LT(std::chrono::steady_clock::now() - started, PROBE_GRACE) << "a real holder is reported at once";
    EXPECT_TRUE(update_lock_held(root));

    holder.kill_tree();
    holder.wait();
    EXPECT_FALSE(update_lock_held(root));
    EXPECT_NO_THROW(UpdateLock lock(root));
}

// The lock needs no write access to its file: one marked read-only still locks, and stays so.
TEST_F(UpdateLockTest, AReadOnlyLockFileStillLocks) {
    { UpdateLock lock(root); }
    const std::wstring file = (root / "update.lock").wstring();
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        UpdateLock lock(root);
        expect_busy(root);
        EXPECT_TRUE(update_lock_held(root));
    }
    EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);  // so the temporary directory can go
}

// The holder starts a long-running grandchild and then ends without releasing anything. Had the
// grandchild inherited the lock's handle, it would keep the lock alive for as long as it runs.
// A plain CreateProcessW passes on every inheritable handle: only the lock handle's own flag
// keeps it back.
TEST_F(UpdateLockTest, AGrandchildStartedWhileHoldingItDoesNotKeepIt) {
    for (const std::string how : {"layer", "plain"}) {
        fs::path report = dir / ("report-" + how);
        Process holder = start_holder(root, report, how);
        EXPECT_EQ(holder.wait(), 0) << how;
        std::string line = test::read_report(report, 0ms);
        ASSERT_EQ(line.rfind("locked ", 0), 0u) << how << ": " << line;
        auto grandchild = static_cast<DWORD>(std::stoul(line.substr(7)));

        EXPECT_FALSE(test::process_ended(grandchild, 0ms)) << how;
        // Wine drops a dead holder's lock even while another process has the handle, so the
        // handle itself is looked for: an opener that shares nothing is refused while it is open.
        HANDLE alone = CreateFileW((root / "update.lock").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(alone, INVALID_HANDLE_VALUE) << how << ": the lock file is still open, error " << GetLastError();
        CloseHandle(alone);
        EXPECT_FALSE(update_lock_held(root)) << how;
        EXPECT_NO_THROW(UpdateLock lock(root)) << how;

        test::kill_process(grandchild);
    }
}

#endif

}  // namespace
}  // namespace korva::core
