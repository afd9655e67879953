#pragma once
// An installed launcher and a downloaded, signed newer release of it, for the update job's tests.
// The executables are copies of the fake launcher (a real program that runs the job code),
// told apart by the version tag appended to each copy; beside the installed one lie a player's
// configuration and an instance that the job must never touch.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/environment.h"
#include "core/json.h"
#include "core/process.h"
#include "release_fixture.h"
#include "support/temp_dir.h"

namespace korva::selfupdate::test_helpers {

namespace fs = std::filesystem;

inline const std::string RELEASE_VERSION = "9.0.0";

inline std::string tagged(const std::string& tag) {
    return korva::test::read_text(KORVA_FAKE_LAUNCHER) + "#version=" + tag;
}

inline void write_executable(const fs::path& path, const std::string& bytes) {
    korva::test::write_text(path, bytes);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Every regular file below `root` with its content, by relative path.
inline std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).generic_string()] = korva::test::read_text(entry.path());
    return files;
}

struct JobFixture {
    korva::test::TempDir temp;
    fs::path app = temp / "app";
    fs::path target = app / "KORVA.exe";
    fs::path updates = temp / "updates";
    fs::path operation = updates / "release-5f0c2a9d41b7";
    fs::path downloaded = operation / ("KORVA-Launcher-" + RELEASE_VERSION + ".exe");
    fs::path log = temp / "starts.log";
    std::string old_bytes = tagged("old");
    std::string new_bytes;
    std::map<std::string, std::string> beside;

    explicit JobFixture(const std::string& new_tag = "new") : new_bytes(tagged(new_tag)) {
        korva::test::trust_release_signer();
        write_executable(target, old_bytes);
        fs::create_directories(app / "assets");
        fs::copy_file(fs::path(KORVA_FAKE_LAUNCHER).parent_path() / "assets" / "release.json",
                      app / "assets" / "release.json");
        korva::test::write_text(app / "config.json", R"({"theme": "dark"})");
        korva::test::write_text(app / "instances" / "world" / "options.txt", "fov:90");
        beside = tree(app);
        beside.erase("KORVA.exe");
        korva::test::write_text(downloaded, new_bytes);
        korva::test::write_text(operation / "manifest.json",
                                signed_release(release_payload(RELEASE_VERSION, new_bytes)).dump());
        core::set_env("KORVA_TEST_START_LOG", log.string());
    }

    // The job as start_update leaves it, waiting for a launcher that has already quit.
    void write_pending_job() {
        write_executable(operation / "helper.exe", old_bytes);
        core::Process gone = core::Process::start({"/bin/true"});
        const std::int64_t parent = gone.pid();
        gone.wait();
        const core::Json job{{"target", target.string()},
                             {"source", downloaded.filename().string()},
                             {"old_sha256", core::sha256_hex(old_bytes)},
                             {"parent_pid", parent},
                             {"phase", "pending"},
                             {"existed_before", true}};
        korva::test::write_text(operation / "job.json", job.dump());
    }

    // Runs `program` with `args` to its end; answers its exit code.
    static int run(const fs::path& program, std::vector<std::string> args, const std::string& fault = {}) {
        core::ProcessOptions options;
        if (!fault.empty()) options.environment["KORVA_FAULT_POINT"] = fault;
        options.output = core::Output::inherit;
        args.insert(args.begin(), program.string());
        return core::Process::start(args, options).wait();
    }

    int apply(const std::string& fault = {}) const {
        return run(operation / "helper.exe", {"--apply-update", operation.string()}, fault);
    }
    int start_launcher(const std::vector<std::string>& args) const { return run(target, args); }

    core::Json job() const { return core::parse_json(korva::test::read_text(operation / "job.json")); }
    // The job's phase; "cleared" once a start has removed the finished operation.
    std::string phase() const { return fs::exists(operation / "job.json") ? job().value("phase", "") : "cleared"; }

    std::vector<std::string> starts() const {
        std::vector<std::string> lines;
        if (!fs::exists(log)) return lines;
        std::istringstream text(korva::test::read_text(log));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // Waits until the log holds `line` (a helper runs on its own after its launcher quit).
    bool wait_for_start(const std::string& line) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& seen : starts())
                if (seen == line) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits until the job has reached one of the finished phases; answers the phase.
    std::string wait_until_finished() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(operation / "job.json")) {
                const std::string now = phase();
                if (now == "complete" || now == "rolled_back" || now == "abandoned") return now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "unfinished";
    }

    std::string installed() const { return korva::test::read_text(target); }

    void expect_beside_untouched() const {
        auto now = tree(app);
        now.erase("KORVA.exe");
        for (const auto& [name, content] : now) EXPECT_EQ(beside.count(name), 1u) << name << " was left beside";
        for (const auto& [name, content] : beside) EXPECT_TRUE(now.count(name) && now.at(name) == content) << name;
    }
};

}  // namespace korva::selfupdate::test_helpers
