// Snapshots, restores, imports and moves killed at random moments in a child process, the way a
// crash or a power cut ends them. Afterwards there is the old state or a complete new one: never
// a half-written snapshot under its final name, never a half-filled instance that claims to be
// ready, never a moved instance without its files, and the source is as it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "core/atomic_files.h"
#include "core/process.h"
#include "instance_test_helpers.h"
#include "instances/backup_service.h"
#include "instances/instance_store.h"
#include "instances/registry.h"
#include "instances/transfer_service.h"
#include "support/temp_dir.h"

namespace korva::instances {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 8;

// Every file of an instance that belongs to the player, by relative path: what must survive.
std::map<std::string, std::string> player_files(const fs::path& folder) {
    std::map<std::string, std::string> files = test_helpers::files_below(folder);
    // A record's own temporaries may stay where a save was cut short: the record is the store's,
    // never the player's, and its last complete version is what loads.
    std::erase_if(files, [](const auto& file) {
        return file.first.starts_with(".korva") || file.first == RECORD_FILE ||
               core::is_json_temporary(file.first, RECORD_FILE);
    });
    return files;
}

// Runs `operation` in a child process, killed after `delay` unless it ended first.
void run_killed_after(const std::function<void()>& operation, std::chrono::microseconds delay) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            operation();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    const auto deadline = Clock::now() + delay;
    int status = 0;
    while (Clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - Clock::now(), 200us));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
}

// How long `operation` takes whole in a child process.
std::chrono::microseconds duration_of(const std::function<void()>& operation) {
    const auto start = Clock::now();
    run_killed_after(operation, 60s);
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

class Interruption : public ::testing::Test {
protected:
    Interruption() {
        std::mt19937 bytes(11);
        source = store.create("Источник", "1.21.1", "vanilla").id;
        const fs::path home = store.path_for(source);
        auto noise = [&](std::size_t size) {
            std::string text(size, '\0');
            for (char& c : text) c = static_cast<char>(bytes());
            return text;
        };
        for (int i = 0; i < 24; ++i) write(home / "mods" / ("mod-" + std::to_string(i) + ".jar"), noise(200'000));
        for (int i = 0; i < 40; ++i)
            write(home / "config" / ("c" + std::to_string(i) + ".toml"), "key = " + std::to_string(i));
        for (int i = 0; i < 6; ++i)
            write(home / "saves" / "Мир" / "region" / ("r." + std::to_string(i) + ".mca"), noise(1'500'000));
        write(home / "options.txt", "fov:70");
        store.load(source);  // the mods become records now, so a snapshot saves nothing
        expected = player_files(home);
        seed = static_cast<unsigned>(std::random_device{}());
        RecordProperty("seed", static_cast<int>(seed));
    }

    static void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Kills `operation` at random moments within its usual time, calling `check` after each.
    void interrupt(const std::function<void()>& operation, const std::function<void(int round)>& check) {
        const auto whole = duration_of(operation);
        check(-1);
        std::mt19937 random(seed);
        std::uniform_int_distribution<long> at(0, static_cast<long>(whole.count() * 1.2));
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
            run_killed_after(operation, std::chrono::microseconds(at(random)));
            check(round);
        }
    }

    // Every instance besides the source is either complete or in `unfinished` (then removed).
    void check_new_instances(const std::string& unfinished, std::map<std::string, std::string> wanted) {
        for (const UserInstance& instance : store.list()) {
            if (instance.id == source) continue;
            if (instance.state == unfinished) {
                store.remove(instance.id);
                EXPECT_FALSE(fs::exists(store.root() / instance.id));
                continue;
            }
            EXPECT_EQ(instance.state, "ready");
            EXPECT_EQ(player_files(store.path_for(instance.id)), wanted) << instance.name;
            store.remove(instance.id);
        }
        EXPECT_EQ(player_files(store.path_for(source)), expected);
    }

    test::TempDir dir;
    InstanceService store{dir / "data" / "user-instances", test_helpers::guarded_in(dir.path())};
    BackupService backups{store, 50};
    std::string source;
    std::map<std::string, std::string> expected;
    unsigned seed = 0;
};

std::string info_zip_test(const fs::path& archive) {
    const core::RunResult result = core::run_captured({"unzip", "-tq", archive.string()}, 60s);
    return result.exit_code == 0 ? "" : result.output;
}

TEST_F(Interruption, ASnapshotIsCompleteUnderItsNameOrNotThere) {
    interrupt([&] { backups.create(source); },
              [&](int) {
                  for (const fs::path& snapshot : backups.list(source))
                      EXPECT_EQ(info_zip_test(snapshot), "") << snapshot.filename();
                  EXPECT_EQ(player_files(store.path_for(source)), expected);
              });
    EXPECT_FALSE(backups.list(source).empty());
}

TEST_F(Interruption, ARestoreIsCompleteOrLeftRestoringForRemoval) {
    const std::string snapshot = backups.create(source).filename().string();
    auto wanted = expected;
    interrupt([&] { backups.restore_copy(source, snapshot); }, [&](int) { check_new_instances("restoring", wanted); });
}

TEST_F(Interruption, AnImportIsCompleteOrLeftImportingForRemoval) {
    const InstanceTransferService transfer(store);
    const fs::path archive = transfer.export_zip(source, dir / "out" / "pack.zip");
    auto wanted = expected;
    std::erase_if(wanted,
                  [](const auto& file) { return file.first.starts_with("saves/") || file.first == "options.txt"; });
    interrupt([&] { transfer.import_zip(archive); }, [&](int) { check_new_instances("importing", wanted); });
}

TEST_F(Interruption, AMovedInstanceIsWholeInOnePlaceOrTheOther) {
    int target = 0;
    interrupt([&] { store.relocate(source, (dir / "home" / ("games-" + std::to_string(target))).string(), true); },
              [&](int) {
                  // What a failure needs to be understood: where the registry points and what lies around.
                  auto scene = [&] {
                      std::string text = "registry:";
                      for (const auto& [id, folder] : read_registry(store.root()))
                          text += " " + id + " -> " + folder.string();
                      for (const fs::path& place : {dir / "home", store.root()})
                          for (const auto& entry : fs::directory_iterator(place))
                              text += "\n  " + entry.path().string();
                      return text;
                  };
                  const std::vector<UserInstance> listed = store.list();
                  ASSERT_EQ(listed.size(), 1u) << scene();
                  EXPECT_EQ(listed.front().id, source);
                  const auto found = player_files(store.path_for(source));
                  std::string differences;
                  for (const auto& [name, bytes] : expected) {
                      auto it = found.find(name);
                      if (it == found.end())
                          differences += " missing " + name;
                      else if (it->second != bytes)
                          differences += " changed " + name + " (" + std::to_string(it->second.size()) + " bytes)";
                  }
                  for (const auto& [name, bytes] : found)
                      if (!expected.contains(name)) differences += " extra " + name;
                  EXPECT_EQ(differences, "") << scene();
                  ++target;  // the next round moves it somewhere new, from wherever it is now
              });
}

}  // namespace
}  // namespace korva::instances
