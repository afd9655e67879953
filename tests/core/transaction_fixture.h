#pragma once
// A small game directory with a staged update for the pack file transaction tests, and a child
// process in which a step may stop dead at a fault point, the way a crash would stop it.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_transaction.h"
#include "core/hasher.h"
#include "core/json.h"
#include "core/path_text.h"
#include "core/process.h"
#include "core_test_helpers.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "windows_child.h"
#else
#include "descendants.h"
#endif

namespace korva::core::test_helpers {

namespace txn = file_transaction;
using Tree = std::map<std::string, std::string>;

inline constexpr const char* STATE = ".korva-launcher/pack.json";

// The scope the fixture's transactions run in: the top-level entries it touches and its one state
// file.
inline constexpr std::array<std::string_view, 3> ROOTS = {"options.txt", "mods", "config"};
inline constexpr std::array<std::string_view, 1> STATES = {STATE};
inline constexpr txn::Scope SCOPE{ROOTS, STATES};

// Replaces mods/a.jar and options.txt, adds mods/b.jar, deletes config/c.cfg and the missing
// config/gone.cfg, and writes {"version": 2} as the state; mods/keep.jar is not part of it. The
// old and new trees are written out by hand, independently of the code under test.
struct TransactionFixture {
    test::TempDir dir;
    std::filesystem::path root = dir / "game";
    std::filesystem::path staging = dir / "staging";
    std::vector<txn::Record> records;
    std::vector<std::string> removed{"config/c.cfg", "config/gone.cfg"};
    Json new_state{{"version", 2}};
    Tree old_tree;
    Tree new_tree;

    explicit TransactionFixture(bool state_exists = true) {
        old_tree = {{".korva-launcher", "<dir>"},
                    {".korva-launcher/update.lock", ""},
                    {"config", "<dir>"},
                    {"config/c.cfg", "old c"},
                    {"mods", "<dir>"},
                    {"mods/a.jar", "old a"},
                    {"mods/keep.jar", "keep"},
                    {"options.txt", "old options"}};
        if (state_exists) old_tree[STATE] = "{\n  \"version\": 1\n}";
        for (const auto& [path, content] : old_tree)
            if (content == "<dir>")
                std::filesystem::create_directories(root / path);
            else
                test::write_text(root / path, content);
        new_tree = old_tree;
        new_tree.erase("config/c.cfg");
        new_tree[STATE] = "{\n  \"version\": 2\n}";
        stage("mods/a.jar", "new a");
        stage("mods/b.jar", "new b");
        stage("options.txt", "new options");
    }

    void stage(const std::string& path, const std::string& content) {
        test::write_text(staging / path, content);
        records.push_back({path, sha256_hex(content)});
        new_tree[path] = content;
    }

    void apply() const { txn::apply(root, SCOPE, staging, records, removed, STATE, new_state); }
    void recover() const { txn::recover(root, SCOPE); }
    Tree tree() const { return snapshot(root); }
    std::filesystem::path journal() const { return root / ".korva-launcher/file-transaction/journal.json"; }
};

enum class Ending { stopped, finished, failed };

// What a child's exit status says.
inline Ending ending_of(int exit_code) {
    if (exit_code == FAULT_EXIT_STATUS) return Ending::stopped;
    return exit_code == 0 ? Ending::finished : Ending::failed;
}

// What the child runs of the fixture's transaction.
enum class Step { apply, recover };

#ifdef _WIN32

// Windows has no fork: the child is this test program again, started through the process layer
// to run only TransactionChild.RunsTheStepItIsHanded, which reads the step and the fixture's
// transaction from KORVA_TRANSACTION_CHILD and arms `point` from KORVA_FAULT_POINT.

inline Json describe(const TransactionFixture& fixture, Step step) {
    Json records = Json::array();
    for (const txn::Record& record : fixture.records) records.push_back({record.path, record.sha256});
    return {{"step", step == Step::apply ? "apply" : "recover"},
            {"root", utf8_of(fixture.root)},
            {"staging", utf8_of(fixture.staging)},
            {"records", records},
            {"removed", fixture.removed},
            {"new_state", fixture.new_state}};
}

inline Ending run_in_child(const std::string& point, int occurrence, const TransactionFixture& fixture, Step step) {
    ProcessOptions options;
    options.environment = {{"KORVA_TRANSACTION_CHILD", describe(fixture, step).dump()},
                           {"KORVA_FAULT_POINT", point + "#" + std::to_string(occurrence)}};
    // Wine now and then fails a start with ERROR_INTERNAL_ERROR when many follow one another, as
    // they do here; the start is tried again then.
    std::optional<Process> started;
    for (int attempt = 1; !started; ++attempt) {
        try {
            started.emplace(Process::start(
                {utf8_of(test::this_program()), "--gtest_filter=TransactionChild.RunsTheStepItIsHanded"}, options));
        } catch (const FileSystemError& error) {
            if (error.code() != ERROR_INTERNAL_ERROR || attempt == 5) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    Process& child = *started;
    const std::optional<int> exit_code = child.wait_for(std::chrono::seconds(60));
    if (!exit_code) {
        child.kill_tree();
        child.wait();
        ADD_FAILURE() << "child stuck at " << point << " #" << occurrence;
        return Ending::failed;
    }
    return ending_of(*exit_code);
}

#else

// Runs the fixture's `step` in a forked child in which `point` is armed to stop the process at
// its `occurrence`-th hit. Bounded: a child that has not ended after a minute is killed.
inline Ending run_in_child(const std::string& point, int occurrence, const TransactionFixture& fixture, Step step) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        arm_fault_point(point, occurrence);
        try {
            if (step == Step::apply)
                fixture.apply();
            else
                fixture.recover();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "child failed: %s\n", error.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    const std::optional<int> status = test::reap(child, std::chrono::seconds(60));
    if (!status) {
        ::kill(child, SIGKILL);
        test::reap(child, std::chrono::seconds(10));
        ADD_FAILURE() << "child stuck at " << point << " #" << occurrence;
        return Ending::failed;
    }
    return WIFEXITED(*status) ? ending_of(WEXITSTATUS(*status)) : Ending::failed;
}

#endif

}  // namespace korva::core::test_helpers
