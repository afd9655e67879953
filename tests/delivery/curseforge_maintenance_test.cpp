// Keeping an imported pack in shape: the fix table on install and on an existing installation,
// mods the pack does not own moved into the quarantine, a release that renames a file only in
// letter case, and the staging folder that worlds stored side by side share.

#include <gtest/gtest.h>

#include "core/hasher.h"
#include "core/update_lock.h"
#include "delivery/curseforge_fixture.h"
#include "delivery/pack_fixes.h"
#include "delivery/quarantine.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing_support::ImportTest;
using testing_support::jar_bytes;
using testing_support::reference;

// Sorted file names directly inside `folder`. A folder that does not exist yields an empty list
// instead of an iterator error.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The source object of each state record, in record order.
std::vector<Json> sources(const Json& state) {
    std::vector<Json> out;
    for (const Json& record : state["files"]) out.push_back(record["source"]);
    return out;
}

Json curseforge_source(std::int64_t project, std::int64_t file) {
    return {{"type", "curseforge"}, {"projectId", project}, {"fileId", file}};
}

TEST_F(ImportTest, TheFixTableEditsReferencesAndMigratesAnInstallation) {
    const std::string keep = jar_bytes("keep");
    const std::string broken = jar_bytes("broken");
    curseforge.publish(1, 11, "keep.jar", keep);
    // The fix table removes this reference only when the pack id is korva-duskmoore.
    curseforge.publish(447673, 8403458, "broken.jar", broken);
    const fs::path archive = pack("dusk", Json::array({reference(1, 11, core::sha256_hex(keep)),
                                                       reference(447673, 8403458, core::sha256_hex(broken))}));

    // Installed under the pack's own id, the removed file is never fetched.
    importer("korva-duskmoore").install(archive);
    // Only the kept jar is installed, and only one web download happens, so the removed reference
    // is never fetched.
    EXPECT_EQ(entries(game / "mods"), (std::vector<std::string>{"keep.jar"}));
    EXPECT_EQ(sources(state()), (std::vector<Json>{curseforge_source(1, 11)}));
    EXPECT_EQ(curseforge.web().request_count(), 1u);

    // An installation made before the fix: the file goes to the quarantine, the state forgets it.
    fs::remove_all(game);
    // The same archive under an id with no fix entry installs both jars. This reproduces an
    // installation made before the fix existed.
    importer("korva-before-fix").install(archive);
    EXPECT_EQ(entries(game / "mods"), (std::vector<std::string>{"broken.jar", "keep.jar"}));
    // Clearing the log leaves only the repair's own line to compare against.
    log.clear();
    // The repair applies korva-duskmoore's fixes to what is already on disk. It moves the jar into
    // one new folder under quarantine/pack-repair and drops the jar's record from the state.
    importer("korva-duskmoore").repair_installed();
    EXPECT_EQ(entries(game / "mods"), (std::vector<std::string>{"keep.jar"}));
    const std::vector<std::string> repairs = entries(game / ".korva-launcher/quarantine/pack-repair");
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(test::read_text(game / ".korva-launcher/quarantine/pack-repair" / repairs[0] / "broken.jar"), broken);
    EXPECT_EQ(sources(state()), (std::vector<Json>{curseforge_source(1, 11)}));
    EXPECT_EQ(log, (std::vector<std::string>{"Отключён несовместимый компонент: broken.jar"}));
    importer("korva-duskmoore").repair_installed();  // nothing left to move
    // Once the state no longer lists the file, a second repair creates no further folder.
    EXPECT_EQ(entries(game / ".korva-launcher/quarantine/pack-repair").size(), 1u);
}

// For korva-builder, the fix table swaps file 8382327 for 6382649 and appends a reference to
// 257814/7976316.
TEST_F(ImportTest, TheBuilderPackDownloadsTheReplacementAndTheAddition) {
    const std::string replacement = jar_bytes("replacement");
    const std::string added = jar_bytes("added");
    curseforge.publish(394468, 6382649, "builder-fixed.jar", replacement);
    curseforge.publish(257814, 7976316, "added-lib.jar", added);
    // The archive's digest describes the broken file, so the replacement is checked by metadata.
    const fs::path archive = pack("builder", Json::array({reference(394468, 8382327, std::string(64, 'b'))}));
    importer("korva-builder").install(archive);
    EXPECT_EQ(entries(game / "mods"), (std::vector<std::string>{"added-lib.jar", "builder-fixed.jar"}));
    EXPECT_EQ(sources(state()),
              (std::vector<Json>{curseforge_source(394468, 6382649), curseforge_source(257814, 7976316)}));
    // Two API requests are made, one for each reference that ends up with no digest: the
    // replacement and the addition.
    EXPECT_EQ(curseforge.api().request_count(), 2u);

    // apply_fixes works on the reference list alone. The replaced reference keeps its own
    // "required" value but loses its sha256, and the appended reference is required.
    EXPECT_EQ(
        apply_fixes("korva-builder",
                    Json::array({{{"projectID", 394468}, {"fileID", 8382327}, {"sha256", "x"}, {"required", false}}})),
        (Json::array({{{"projectID", 394468}, {"fileID", 6382649}, {"required", false}},
                      {{"projectID", 257814}, {"fileID", 7976316}, {"required", true}}})));
}

TEST_F(ImportTest, ExtraJarsOfAnyCaseGoToANewQuarantineFolderEachTime) {
    const std::string alpha = jar_bytes("alpha");
    curseforge.publish(1, 11, "Alpha.jar", alpha);
    EXPECT_TRUE(importer().quarantine_extra_mods().empty());  // nothing installed: nothing is extra
    importer().install(pack("p", Json::array({reference(1, 11, core::sha256_hex(alpha))})));
    test::write_text(game / "mods/own.jar", "own");
    // The extension matches regardless of case. Non-jar files and jars inside subfolders of mods
    // are left in place.
    test::write_text(game / "mods/LOUD.JAR", "loud");
    test::write_text(game / "mods/notes.txt", "notes");
    test::write_text(game / "mods/sub/deep.jar", "deep");
    log.clear();
    // The returned names match the expected list in byte order, where uppercase letters come
    // before lowercase ones.
    EXPECT_EQ(importer().quarantine_extra_mods(), (std::vector<std::string>{"LOUD.JAR", "own.jar"}));
    EXPECT_EQ(log, (std::vector<std::string>{"Лишние моды перемещены в карантин: 2"}));
    EXPECT_EQ(entries(game / "mods"), (std::vector<std::string>{"Alpha.jar", "notes.txt", "sub"}));

    // A second move within the same second keeps the first one's files.
    test::write_text(game / "mods/own.jar", "own again");
    // Only the newly written jar is extra, and it goes to a second folder instead of overwriting
    // the first.
    EXPECT_EQ(importer().quarantine_extra_mods(), (std::vector<std::string>{"own.jar"}));
    const std::vector<std::string> folders = entries(game / ".korva-launcher/quarantine");
    ASSERT_EQ(folders.size(), 2u);
    // Folder names depend on the clock and on suffixes, so the test compares only the sorted
    // contents of all quarantined files.
    std::map<std::string, std::string> kept;
    for (const std::string& folder : folders)
        for (const std::string& name : entries(game / ".korva-launcher/quarantine" / folder))
            kept[folder + "/" + name] = test::read_text(game / ".korva-launcher/quarantine" / folder / name);
    std::vector<std::string> contents;
    for (const auto& [path, content] : kept) contents.push_back(content);
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"loud", "own", "own again"}));
    // After the moves, only pack-owned jars remain, so a further call finds nothing.
    EXPECT_TRUE(importer().quarantine_extra_mods().empty());
}

TEST_F(ImportTest, ExtraJarsThatAreLinksOrHaveUnportableNamesAreMovedAsTheyAre) {
    const std::string alpha = jar_bytes("alpha");
    curseforge.publish(1, 11, "alpha.jar", alpha);
    importer().install(pack("p", Json::array({reference(1, 11, core::sha256_hex(alpha))})));
    test::write_text(dir / "elsewhere/cheat.jar", "cheat");
    // A link pointing outside the game directory, and below it a link whose target does not exist.
    // Both count as extra jars.
    fs::create_symlink(dir / "elsewhere/cheat.jar", game / "mods/cheat.jar");
    fs::create_symlink(dir / "nowhere.jar", game / "mods/dangling.jar");
    // A colon in the name is kept as it is when the file is moved.
    test::write_text(game / "mods/colon:extra.jar", "colon");

    EXPECT_EQ(importer().quarantine_extra_mods(),
              (std::vector<std::string>{"cheat.jar", "colon:extra.jar", "dangling.jar"}));
    EXPECT_EQ(entries(game / "mods"), (std::vector<std::string>{"alpha.jar"}));
    const std::vector<std::string> folders = entries(game / ".korva-launcher/quarantine");
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = game / ".korva-launcher/quarantine" / folders[0];
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"cheat.jar", "colon:extra.jar", "dangling.jar"}));
    // The links moved as links; what they lead to is untouched.
    EXPECT_EQ(fs::read_symlink(folder / "cheat.jar"), dir / "elsewhere/cheat.jar");
    // The link's target outside the game directory still holds its original content.
    EXPECT_EQ(test::read_text(dir / "elsewhere/cheat.jar"), "cheat");
    EXPECT_EQ(test::read_text(folder / "colon:extra.jar"), "colon");
    // Removing the extras leaves the pack's own files intact, so verification still passes.
    EXPECT_TRUE(importer().verify());
}

// new_exclusive_folder hands out a fresh path for each call with the same base. Here the bare base
// name is free, "-2" is taken by a file, so the next calls return "-3" and then "-4".
TEST(Quarantine, FoldersOfOneNameAreNeverShared) {
    test::TempDir dir;
    const fs::path parent = dir / "game/.korva-launcher/quarantine";
    test::write_text(parent / "20260101-120000-2", "a file in the way");
    EXPECT_EQ(new_exclusive_folder(parent, "20260101-120000"), parent / "20260101-120000");
    EXPECT_EQ(new_exclusive_folder(parent, "20260101-120000"), parent / "20260101-120000-3");
    EXPECT_EQ(new_exclusive_folder(parent, "20260101-120000"), parent / "20260101-120000-4");
    // The file that blocked "-2" keeps its content.
    EXPECT_EQ(test::read_text(parent / "20260101-120000-2"), "a file in the way");
}

// The jar goes from Alpha.jar to alpha.jar and the config from A.toml to a.toml. Afterwards only
// the new spellings exist, each with the new content.
TEST_F(ImportTest, AReleaseThatOnlyChangesLetterCaseInstalls) {
    const std::string old_jar = jar_bytes("old");
    const std::string new_jar = jar_bytes("new");
    curseforge.publish(1, 11, "Alpha.jar", old_jar);
    importer().install(
        pack("first", Json::array({reference(1, 11, core::sha256_hex(old_jar))}), {{"config/A.toml", "1"}}));
    curseforge.publish(1, 12, "alpha.jar", new_jar);
    importer().install(
        pack("second", Json::array({reference(1, 12, core::sha256_hex(new_jar))}), {{"config/a.toml", "2"}}));
    EXPECT_EQ(game_files(), (std::map<std::string, std::string>{{"config/a.toml", "2"}, {"mods/alpha.jar", new_jar}}));
    EXPECT_TRUE(importer().verify());
}

// While the world's update lock is held, each changing call fails at once with UPDATE_LOCK_BUSY.
// Nothing in the test releases the lock or waits for it.
TEST_F(ImportTest, AnImportWaitsForNoOtherOperationOnTheWorld) {
    const fs::path archive = pack("p", Json::array(), {{"config/a.toml", "a"}});
    importer().install(archive);
    core::UpdateLock held(game / ".korva-launcher");  // an update of this world is running
    EXPECT_EQ(test::error_of([&] { importer().install(archive); }), core::UPDATE_LOCK_BUSY);
    EXPECT_EQ(test::error_of([&] { importer().repair_installed(); }), core::UPDATE_LOCK_BUSY);
    EXPECT_EQ(test::error_of([&] { importer().quarantine_extra_mods(); }), core::UPDATE_LOCK_BUSY);
    // The read-only checks answer false under the lock, even though the pack was installed just
    // before.
    EXPECT_FALSE(importer().verify());
    EXPECT_FALSE(importer().is_installed(archive));
}

// Every world beside "game" shares worlds/.staging, and import folders there carry the world's
// directory name in their own names.
TEST_F(ImportTest, EachWorldClearsOnlyItsOwnStagingFolders) {
    const fs::path shared = dir / "worlds/.staging";
    test::write_text(shared / "import-game-0123456789ab/mods/left.jar", "a crash left this");
    test::write_text(shared / "import-other-0123456789ab/mods/busy.jar", "another world's import");
    test::write_text(shared / "import-game-0123456789ab-x/keep.txt", "not an import folder of this world");
    // Named with a trailing separator, the game directory still stages beside itself.
    CurseForgeImporter(game / "", "korva-test", {}, {}, options())
        .install(pack("p", Json::array(), {{"config/a.toml", "a"}}));
    // The leftover folder whose name is exactly this world's import name is cleared. The "-x"
    // variant and the other world's folder stay, and the install's own staging folder is gone.
    EXPECT_EQ(entries(shared), (std::vector<std::string>{"import-game-0123456789ab-x", "import-other-0123456789ab"}));
    // Even with a trailing separator on the game path, staging happens in the shared folder beside
    // the game directory and not inside it.
    EXPECT_FALSE(fs::exists(game / ".staging"));
    EXPECT_EQ(test::read_text(shared / "import-other-0123456789ab/mods/busy.jar"), "another world's import");
}

}  // namespace
}  // namespace korva::delivery
