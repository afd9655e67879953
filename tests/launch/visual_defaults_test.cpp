/*
 * Tests ensure_visual_defaults, which adjusts the resourcePacks line of options.txt once per game
 * directory. Each shape plants an options file and, optionally, the pack archive, runs the
 * function, then checks the text written, the backup of the original and an empty marker file.
 * Once the marker exists, later calls leave options.txt alone, even when the player turns a
 * removed add-on back on. Settings that cannot be parsed leave the directory exactly as it was,
 * with no marker written, so the next call tries again.
 */
#include "launch/visual_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/core_test_helpers.h"
#include "support/temp_dir.h"

namespace korva::launch {
namespace {

namespace fs = std::filesystem;
using core::test_helpers::snapshot;
using korva::test::read_text;
using korva::test::TempDir;
using korva::test::write_text;

// The pack is added to a fresh default list only when this archive exists under the game
// directory, as the first two shapes show.
const std::string PACK_FILE = "resourcepacks/FreshAnimations_v1.10.4.zip";

struct Shape {
    const char* what;
    std::optional<std::string> options;  // nothing: no options.txt
    bool pack_present;
    std::optional<std::string> expected;  // nothing: options.txt left exactly as it was
};

TEST(VisualDefaults, AdjustsOptionsOnceAndKeepsTheOriginal) {
    // CRLF input comes back with LF endings and a final newline. When a resourcePacks line already
    // exists, only the v2.2.1 add-on is removed: other entries are kept, the list is written
    // without spaces, and nothing is added even with the pack present. A line holding only v2.2.2
    // counts as having no legacy add-on and is left untouched.
    const std::vector<Shape> shapes = {
        {"fresh directory with the pack", std::nullopt, true,
         "resourcePacks:[\"vanilla\",\"mod_resources\",\"file/FreshAnimations_v1.10.4.zip\"]\n"},
        {"fresh directory without the pack", std::nullopt, false, "resourcePacks:[\"vanilla\",\"mod_resources\"]\n"},
        {"settings without a pack line", "fov:0.5\r\nlang:ru_ru", true,
         "fov:0.5\nlang:ru_ru\nresourcePacks:[\"vanilla\",\"mod_resources\",\"file/FreshAnimations_v1.10.4.zip\"]\n"},
        {"legacy add-on beside the player's pack",
         "fov:0.5\r\nresourcePacks:[\"vanilla\", \"file/FA+Details-v2.2.1.zip\", \"file/Мой пак.zip\"]\r\n"
         "lang:ru_ru\r\n",
         true, "fov:0.5\nresourcePacks:[\"vanilla\",\"file/Мой пак.zip\"]\nlang:ru_ru\n"},
        {"no legacy add-on", "resourcePacks:[\"vanilla\",\"file/FA+Details-v2.2.2.zip\"]\r\nfov:0.5", true,
         std::nullopt},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        TempDir game;
        if (shape.options) write_text(game / "options.txt", *shape.options);
        if (shape.pack_present) write_text(game / PACK_FILE, "zip");
        ensure_visual_defaults(game.path());

        const std::string written = read_text(game / "options.txt");
        // When a shape expects no change, the file must read back exactly as it was planted.
        EXPECT_EQ(written, shape.expected ? *shape.expected : *shape.options);
        const fs::path backup = game / OPTIONS_BACKUP;
        // A backup exists only when an existing file was actually changed. A fresh directory has
        // no original to keep, and an untouched file needs no backup.
        if (shape.options && shape.expected)
            EXPECT_EQ(read_text(backup), *shape.options);
        else
            EXPECT_FALSE(fs::exists(backup));
        // The marker is written in every shape, including the one whose options stay unchanged,
        // and it is always empty.
        EXPECT_EQ(read_text(game / VISUAL_OPTIONS_MARKER), "");

        // The player owns the options from now on: a legacy add-on turned back on stays on.
        const std::string player_choice = "resourcePacks:[\"file/FA+Details-v2.2.1.zip\"]\n";
        write_text(game / "options.txt", player_choice);
        ensure_visual_defaults(game.path());
        EXPECT_EQ(read_text(game / "options.txt"), player_choice);
    }
}

// A pack line that fails to parse, or a file that is not UTF-8, leaves options.txt, the backup and
// the marker untouched. Because no marker is written, a later call retries.
TEST(VisualDefaults, LeavesUnreadableSettingsAloneAndTriesAgainNextTime) {
    struct Case {
        const char* what;
        std::string options;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"pack line that is not JSON", "resourcePacks:[\"vanilla\"", false},
        {"pack line that is not a list of texts", "resourcePacks:[\"file/FA+Details-v2.2.1.zip\",1]", false},
        {"settings that are not UTF-8", "lang:\xFF\xFE\nresourcePacks:[\"file/FA+Details-v2.2.1.zip\"]\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        write_text(game / "options.txt", c.options);
        write_text(game / PACK_FILE, "zip");
        const auto before = snapshot(game.path());
        std::vector<std::string> log;
        ensure_visual_defaults(game.path(), [&](std::string_view line) { log.emplace_back(line); });
        EXPECT_EQ(snapshot(game.path()), before) << "no marker, no backup, no rewrite";
        // Only the encoding failure goes through the log callback; the two malformed pack lines
        // are skipped without a message.
        EXPECT_EQ(log.size(), c.reported ? 1u : 0u);
    }
}

}  // namespace
}  // namespace korva::launch
