/*
 * Tests ensure_server, which keeps the world's entry in the game's servers.dat. Each case plants a
 * fixture file, or none, in a fresh temporary game directory, runs ensure_server through GameDir,
 * and compares the result byte for byte with an expected fixture. A damaged file must be copied
 * once to servers.dat.broken, replaced by a one-entry list and reported in a single log line. A
 * path that cannot be read as a file must raise ValueError and leave the whole tree unchanged.
 */
#include "launch/server_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/core_test_helpers.h"
#include "core/errors.h"
#include "launch/launch_test_helpers.h"
#include "support/temp_dir.h"

namespace korva::launch {
namespace {

namespace fs = std::filesystem;
using core::test_helpers::snapshot;
using korva::test::read_text;
using korva::test::TempDir;
using korva::test::write_text;
using test_helpers::bytes;
using test_helpers::fixture;

// The test world, as the Java fixtures spell its entry.
constexpr const char* NAME = "Straße • KORVA";
constexpr const char* ADDRESS = "play.korva.example:25565";

// Collects only the names directly inside the directory. Iteration order is up to the filesystem,
// so callers compare against a one-name vector, where order cannot matter.
std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    return names;
}

// One fresh temporary game per test case. temp is declared before servers and broken, so it
// already exists when their default initializers build paths from it; reordering these members
// would break that.
struct GameDir {
    TempDir temp;
    fs::path servers = temp / "game/servers.dat";
    fs::path broken = temp / "game/servers.dat.broken";
    std::vector<std::string> log;

    void ensure() {
        // Records every reported line, so a test can check that a clean run logs nothing and a
        // damaged one logs exactly once.
        ensure_server(servers, NAME, ADDRESS, [this](std::string_view line) { log.emplace_back(line); });
    }
};

TEST(ServerList, UpdatesTheMatchingEntryOrInsertsTheWorldFirst) {
    struct Case {
        const char* input;  // nullptr: no file yet
        const char* expected;
    };
    const std::vector<Case> cases = {
        {nullptr, "only-entry.dat"},
        // The second of three servers has the world's address in other letter case.
        {"match-address-plain.dat", "replaced.dat"},
        {"match-address-gzip.dat", "replaced.dat"},
        // Its name matches under full case folding only ("STRASSE" against "Straße").
        {"match-name-plain.dat", "replaced.dat"},
        {"no-match-plain.dat", "inserted.dat"},
        {"no-match-gzip.dat", "inserted.dat"},
        {"string-list.dat", "only-entry.dat"},
        // Every tag type survives, the root name is written empty, and an identical entry stays.
        {"all-types-named-gzip.dat", "all-types.dat"},
    };
    // Each case starts from its own GameDir, so a file written by one case never feeds the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input ? c.input : "no file");
        GameDir game;
        if (c.input) write_text(game.servers, fixture(c.input));
        game.ensure();
        EXPECT_EQ(read_text(game.servers), fixture(c.expected));
        EXPECT_FALSE(fs::exists(game.broken));
        EXPECT_TRUE(game.log.empty());
        // Checking the whole directory catches any stray temporary or backup file the writer might
        // leave beside servers.dat after a successful run.
        EXPECT_EQ(entries(game.servers.parent_path()), std::vector<std::string>{"servers.dat"});
    }
}

// Covers random bytes, plain and gzip files cut off after 100 bytes, and a short hand-built byte
// sequence. In each case the file must be kept aside once and replaced by the one-entry list.
TEST(ServerList, KeepsADamagedFileOnceAndStartsANewList) {
    const std::vector<std::string> damaged = {
        bytes({0x13, 0x37, 0xAB}),
        fixture("match-address-plain.dat").substr(0, 100),
        fixture("match-address-gzip.dat").substr(0, 100),
        bytes({0x0A, 0x00, 0x00, 0x08, 0x00, 0x01, 's', 0x00, 0x01, 0xFF, 0x00}),
    };
    for (const std::string& data : damaged) {
        GameDir game;
        write_text(game.servers, data);
        game.ensure();
        EXPECT_EQ(read_text(game.servers), fixture("only-entry.dat"));
        // The .broken copy holds the damaged bytes unchanged, so they can still be inspected
        // later.
        EXPECT_EQ(read_text(game.broken), data);
        ASSERT_EQ(game.log.size(), 1u);
        EXPECT_NE(game.log[0].find("servers.dat.broken"), std::string::npos) << game.log[0];

        // A later damaged file leaves the first copy as it is.
        write_text(game.servers, "again");
        // Only servers.dat is replaced on this second run; the .broken copy already on disk is not
        // overwritten.
        game.ensure();
        EXPECT_EQ(read_text(game.broken), data);
        EXPECT_EQ(read_text(game.servers), fixture("only-entry.dat"));
    }
}

// A directory or a symbolic link sitting at the servers.dat path is not treated as damage. The
// call throws instead of moving it aside or writing a new list.
TEST(ServerList, FailsWithoutWritingWhenTheFileCannotBeRead) {
    struct Case {
        const char* what;
        void (*plant)(const fs::path& servers);
    };
    const std::vector<Case> cases = {
        {"directory", [](const fs::path& servers) { fs::create_directories(servers / "inside"); }},
        {"link",
         [](const fs::path& servers) {
             write_text(servers.parent_path() / "elsewhere.dat", fixture("no-match-plain.dat"));
             // The link target is relative, so it resolves beside servers.dat to a readable list.
             // The refusal therefore comes from the link itself, not from what it points to.
             fs::create_symlink("elsewhere.dat", servers);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDir game;
        fs::create_directories(game.servers.parent_path());
        c.plant(game.servers);
        // snapshot covers the whole temporary tree, so an extra .broken copy or a rewritten file
        // anywhere in it fails the comparison.
        const auto before = snapshot(game.temp.path());
        EXPECT_THROW(game.ensure(), ValueError);
        EXPECT_EQ(snapshot(game.temp.path()), before);
        EXPECT_TRUE(game.log.empty());
    }
}

}  // namespace
}  // namespace korva::launch
