// The platform window's mods page: which files of a game directory count as mods, listed off the
// window thread, marked optional or required, and searched.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/platform/mods_page.h"
#include "ui/qt_app.h"

namespace {

namespace fs = std::filesystem;
using korva::ui::platform::installed_mods;
using korva::ui::platform::ModFile;
using korva::ui::platform::ModsPage;

// Makes the parent folders first, so a file can be touched at any depth; only the file's name and
// type matter to the listing, not its three bytes.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "jar";
}

// A game directory with mods in both folders, one of them in both, and things that are no mods.
fs::path game_with_mods(const QTemporaryDir& dir) {
    // The layout puts each listing rule in play: a .txt file, an upper-case .JAR, a file named
    // just .jar, a folder named folder.jar and a symlink named linked.jar all sit in mods, and
    // none of them is expected in the listing.
    const fs::path game = fs::path(dir.path().toStdString()) / "game";
    for (const char* name : {"sodium.jar", "Create.jar", "appleskin.jar", "notes.txt", "upper.JAR", ".jar"})
        touch(game / "mods" / name);
    fs::create_directories(game / "mods" / "folder.jar");
    touch(game / "elsewhere.jar");
    // linked.jar points at a real jar outside mods, yet it is left out of the expected listing, so
    // a symlinked file does not count as a mod.
    fs::create_symlink(game / "elsewhere.jar", game / "mods" / "linked.jar");
    // sodium.jar is in both folders, so the same name must come out once for each folder, not
    // merged into one entry.
    for (const char* name : {"sodium.jar", "Old.jar"}) touch(game / "disabled_mods" / name);
    return game;
}

// Search hides rows instead of removing them, so count() always covers every row; only this helper
// sees what the filter leaves on show.
QStringList shown(const QListWidget* list) {
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        if (!list->item(row)->isHidden()) lines << list->item(row)->text();
    return lines;
}

}  // namespace

// The expected order puts mods entries first, sorted without regard to case (appleskin, Create,
// sodium, though Create would come first by plain byte order), then disabled_mods entries in the
// same order; the flag is true for files from mods and false for those from disabled_mods.
TEST(InstalledMods, JarFilesOfBothFoldersSortedAndNothingElse) {
    QTemporaryDir dir;
    const fs::path game = game_with_mods(dir);
    const std::vector<ModFile> expected = {
        {"appleskin.jar", true}, {"Create.jar", true}, {"sodium.jar", true}, {"Old.jar", false}, {"sodium.jar", false},
    };
    EXPECT_EQ(installed_mods(game), expected);

    // With mods gone, the disabled entries are still listed, and a game directory that does not
    // exist gives an empty list rather than an error.
    fs::remove_all(game / "mods");
    EXPECT_EQ(installed_mods(game), (std::vector<ModFile>{{"Old.jar", false}, {"sodium.jar", false}}));
    EXPECT_TRUE(installed_mods(game / "missing").empty());
}

// Here mods itself is a directory symlink to a folder outside the game directory, which holds a
// jar; an empty result means the linked folder is not walked.
TEST(InstalledMods, ALinkedModsFolderIsNotFollowed) {
    QTemporaryDir dir;
    const fs::path game = fs::path(dir.path().toStdString()) / "game";
    touch(fs::path(dir.path().toStdString()) / "outside" / "stolen.jar");
    fs::create_directories(game);
    fs::create_directory_symlink(fs::path(dir.path().toStdString()) / "outside", game / "mods");
    EXPECT_TRUE(installed_mods(game).empty());
}

TEST(ModsPage, ListsOffTheWindowThreadMarksOptionalModsAndSearches) {
    korva::test::qt_app();
    QTemporaryDir dir;
    const fs::path game = game_with_mods(dir);
    ModsPage page;
    EXPECT_EQ(page.search()->placeholderText(), QString::fromUtf8("Поиск по установленным модам"));

    // The optional names are matched without regard to case: "SODIUM.jar" marks both sodium.jar
    // rows OPTIONAL and "appleskin.JAR" marks appleskin.jar; every other row reads REQUIRED /
    // MANAGED.
    page.set_instance(game, {"SODIUM.jar", "appleskin.JAR"});
    // The listing runs on its own thread; only the event loop brings it in.
    EXPECT_TRUE(page.listing());
    EXPECT_EQ(page.mods()->count(), 0);
    ASSERT_TRUE(korva::test::spin_until([&] { return !page.listing(); }));
    // A filled circle marks a row from mods and a hollow one a row from disabled_mods, in the same
    // order installed_mods returns.
    const QStringList all = {
        QString::fromUtf8("●  appleskin.jar    ·    OPTIONAL"),
        QString::fromUtf8("●  Create.jar    ·    REQUIRED / MANAGED"),
        QString::fromUtf8("●  sodium.jar    ·    OPTIONAL"),
        QString::fromUtf8("○  Old.jar    ·    REQUIRED / MANAGED"),
        QString::fromUtf8("○  sodium.jar    ·    OPTIONAL"),
    };
    EXPECT_EQ(shown(page.mods()), all);

    // The query is trimmed and compared without regard to case, so "  SODIUM " keeps just the two
    // sodium.jar rows, all[2] and all[4].
    page.search()->setText("  SODIUM ");
    EXPECT_EQ(shown(page.mods()), (QStringList{all[2], all[4]}));
    page.search()->setText("");
    EXPECT_EQ(shown(page.mods()), all);

    // A new world shows all its mods whatever was searched before; a query typed while the
    // listing runs applies to it when it arrives.
    page.search()->setText("create");
    // set_instance empties the search box at once, before its listing arrives.
    page.set_instance(game, {});
    EXPECT_EQ(page.search()->text(), "");
    // This query is typed while the new listing is still running, and it is applied to the rows
    // when they land, leaving only Old.jar.
    page.search()->setText("old");
    ASSERT_TRUE(korva::test::spin_until([&] { return !page.listing(); }));
    EXPECT_EQ(shown(page.mods()), QStringList{QString::fromUtf8("○  Old.jar    ·    REQUIRED / MANAGED")});
    page.search()->clear();
    // Clearing the box shows every row again; the count is 5 either way, because hidden rows stay
    // in the list.
    EXPECT_EQ(page.mods()->count(), 5);

    int optional = 0, open_folder = 0;
    QObject::connect(&page, &ModsPage::optional_requested, [&] { ++optional; });
    QObject::connect(&page, &ModsPage::open_folder_requested, [&] { ++open_folder; });
    page.optional_button()->click();
    page.open_folder_button()->click();
    EXPECT_EQ(optional, 1);
    EXPECT_EQ(open_folder, 1);
}

// The second set_instance points at a directory that does not exist, so its listing is empty; the
// first, slower listing must not replace it when it arrives.
TEST(ModsPage, OnlyTheLatestListingIsShownAndALateOneAfterThePageIsDropped) {
    korva::test::qt_app();
    QTemporaryDir dir;
    const fs::path game = game_with_mods(dir);
    ModsPage page;
    page.set_instance(game, {});
    page.set_instance(game / "missing", {});
    ASSERT_TRUE(korva::test::spin_until([&] { return !page.listing(); }));
    // The extra 200 ms gives a stale first listing time to land if it were still going to be
    // applied.
    korva::test::spin_until([] { return false; }, 200);  // the first listing arrives late, if at all
    EXPECT_EQ(page.mods()->count(), 0);
    {
        // This page is destroyed while its listing is still running; the wait below lets that
        // result arrive, and the run only passes if the late delivery is dropped.
        ModsPage gone;
        gone.set_instance(game, {});
    }
    korva::test::spin_until([] { return false; }, 300);
}
