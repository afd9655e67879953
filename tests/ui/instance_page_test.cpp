// The instances page over a real store in a temporary folder and Modrinth on the loopback test
// bench: creating through the dialog, mods, Modrinth installs, snapshots, archives, copies and
// deletion, with the copying work checked to run off the window thread.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "instances/instance_test_helpers.h"
#include "instances/modrinth_server.h"
#include "qt_app.h"
#include "scripted_prompter.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"
#include "ui/pages/create_instance_dialog.h"
#include "ui/pages/instance_page.h"
#include "ui/pages/instance_texts.h"

namespace {

namespace fs = std::filesystem;
using korva::instances::InstanceService;
using korva::test::qt_app;
using korva::test::spin_until;
using korva::ui::MessageKind;
using korva::ui::pages::CreateInstanceDialog;
using korva::ui::pages::InstancePage;

// Builds one InstancePage per test over an InstanceService rooted in a temporary folder and a
// ModrinthServer on a TlsBench, with a ScriptedPrompter answering every dialog, question, chooser
// and pick and recording each message. The constructor installs a worker probe that records, under
// a mutex, the thread each named task last ran on, and a folder opener that only collects paths;
// it then waits for the initial load. Tests call a page slot, call settle() until working() turns
// false, and then check the prompter's records, the page's widgets and the files in the store.
// ran_off_window_thread compares a task's recorded thread with the test's own thread, which is the
// window thread.
class InstancePageTest : public ::testing::Test {
protected:
    InstancePageTest() {
        // Runs before any widget is created, because Qt widgets cannot exist without an
        // application object.
        qt_app();
        // Built in the body rather than in an initializer, so store, prompter and server, all
        // declared earlier, already exist.
        page = std::make_unique<InstancePage>(store, prompter, nullptr, server.provider());
        // The page calls the probe from inside each named task; a later task with the same name
        // overwrites the earlier entry, so a check sees the most recent run.
        page->set_worker_probe([this](const char* task) {
            std::lock_guard lock(mutex);
            threads[task] = std::this_thread::get_id();
        });
        // Records the folder instead of opening it, so tests can see whether the page would have
        // opened anything.
        page->set_folder_opener([this](const fs::path& folder) { opened.push_back(folder); });
        // Every test starts from an idle page with the first load done.
        settle();
    }

    // Waits until every task and load has reported.
    void settle() {
        // Gives up after 15000 ms. A failing ASSERT in a helper returns only from the helper, so
        // the calling test carries on and fails on its later checks.
        ASSERT_TRUE(spin_until([&] { return !page->working(); }, 15000));
    }

    // A new instance, listed and selected.
    std::string add_instance(const std::string& name, const std::string& state = "ready") {
        // Creates the instance straight in the store, bypassing the dialog; the default state
        // "ready" gives a launchable instance, and tests pass another state to get an unfinished
        // one.
        const std::string id = store.create(name, "1.21.1", "fabric", "0.16.9", {}, state).id;
        // Refreshing with the new id both relists and selects it, so page->current() is this
        // instance afterwards.
        page->refresh(QString::fromStdString(id));
        settle();
        return id;
    }

    // Returns a default-constructed id when the task never reported.
    std::thread::id thread_of(const char* task) {
        std::lock_guard lock(mutex);
        const auto found = threads.find(task);
        return found == threads.end() ? std::thread::id() : found->second;
    }
    // False both when the task never ran and when it ran on the test's own thread, so a task that
    // skipped the worker cannot pass.
    bool ran_off_window_thread(const char* task) {
        const std::thread::id id = thread_of(task);
        return id != std::thread::id() && id != std::this_thread::get_id();
    }
    // An empty QString when nothing was shown yet, so comparisons fail cleanly instead of reading
    // past the end.
    QString last_message() { return prompter.messages.empty() ? QString() : prompter.messages.back().text; }

    korva::test::TempDir dir;
    InstanceService store{dir / "store", korva::instances::test_helpers::guarded_in(dir.path())};
    korva::test::TlsBench bench;
    korva::test::ModrinthServer server{bench};
    korva::test::ScriptedPrompter prompter;
    // Declared after store, prompter and server, so it is destroyed before them and none of them
    // goes away under a live page.
    std::unique_ptr<InstancePage> page;
    std::mutex mutex;
    // Task name to the thread it last ran on; guarded by mutex because the probe writes from
    // worker threads while the test reads.
    std::map<std::string, std::thread::id> threads;
    std::vector<fs::path> opened;
};

// With no instances the page shows state 0, the empty state, and hides play and the menu.
TEST_F(InstancePageTest, CreatesThroughTheDialogAndAsksTheHostToLaunch) {
    EXPECT_EQ(page->states()->currentIndex(), 0);
    EXPECT_EQ(page->name_label()->text(), "Создайте первую сборку");
    EXPECT_TRUE(page->play_button()->isHidden());
    EXPECT_TRUE(page->menu_button()->isHidden());

    prompter.on_dialog = [](QDialog& shown) {
        auto& dialog = dynamic_cast<CreateInstanceDialog&>(shown);
        EXPECT_EQ(dialog.loader_choice()->currentText(), "Vanilla");  // the first template
        EXPECT_EQ(dialog.memory_field()->value(), 4096);
        dialog.template_choice()->setCurrentIndex(3);  // NeoForge Tech
        dialog.name_field()->setText("<b>Alpha</b>");
        dialog.loader_version_field()->setText("21.1.77");
        return true;
    };
    // create_instance opens the dialog through the prompter, whose on_dialog callback fills it in
    // and accepts it by returning true.
    page->create_instance();
    settle();
    ASSERT_EQ(page->instance_list()->count(), 1);
    EXPECT_EQ(page->states()->currentIndex(), 1);
    // The name is kept exactly as typed, markup and all; the second line shows loader, game
    // version and mod count.
    EXPECT_EQ(page->instance_list()->item(0)->text(), "<b>Alpha</b>\nNeoforge · 1.21.1  ·  Без модов");
    // Plain text format makes the label show the angle brackets literally instead of rendering
    // them as bold.
    EXPECT_EQ(page->name_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->meta_label()->text(), "Minecraft 1.21.1 · Neoforge 21.1.77");
    // The dialog started at 4096 MB, but 6 ГБ is 6144 MB as memory_gb formats it, so switching to
    // the template changed the memory as well.
    EXPECT_TRUE(page->stats_label()->text().contains("Память: 6 ГБ")) << page->stats_label()->text().toStdString();
    EXPECT_TRUE(page->stats_label()->text().contains("Последний запуск: ещё не запускалась"));

    QStringList launched;
    // The page does not start the game itself; it only emits launch_requested with the id for its
    // host to act on.
    QObject::connect(page.get(), &InstancePage::launch_requested, [&](const QString& id) { launched << id; });
    page->play_button()->click();
    EXPECT_EQ(launched, QStringList{QString::fromStdString(page->current()->id)});
}

// A resolution with exactly one side zero is refused and both zero is accepted; 1920 by 200 is
// refused as well, so a set pair must also pass a further check.
TEST_F(InstancePageTest, DialogRefusesAHalfSetResolution) {
    const struct {
        int width, height;
        bool accepted;
    } cases[] = {{300, 0, false}, {0, 0, true}, {320, 240, true}, {1920, 200, false}};
    for (const auto& c : cases) {
        CreateInstanceDialog dialog(prompter);
        dialog.width_field()->setValue(c.width);
        dialog.height_field()->setValue(c.height);
        // Cleared per case, so the message check below sees only this case's accept.
        prompter.messages.clear();
        dialog.accept();
        // A refused accept leaves the dialog unaccepted and shows a message; an accepted one shows
        // none.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.width << "×" << c.height;
        EXPECT_EQ(prompter.messages.empty(), c.accepted);
    }
}

// An instance in the importing state is marked unfinished in its row and offers discard instead of
// play.
TEST_F(InstancePageTest, UnfinishedImportIsOfferedForDeletionNotLaunched) {
    add_instance("Half", "importing");
    EXPECT_TRUE(page->instance_list()->item(0)->text().contains("не завершена"));
    EXPECT_TRUE(page->play_button()->isHidden());
    EXPECT_FALSE(page->discard_button()->isHidden());
    QStringList launched;
    QObject::connect(page.get(), &InstancePage::launch_requested, [&](const QString& id) { launched << id; });
    // Calling play() directly, past the hidden button, still emits nothing for an unfinished
    // instance.
    page->play();
    EXPECT_TRUE(launched.isEmpty());

    // The deletion question is answered yes, so the files go and the page falls back to its empty
    // state.
    prompter.confirm_answer = true;
    page->discard_button()->click();
    settle();
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].title, "Удалить файлы с диска");
    EXPECT_TRUE(prompter.questions[0].text.startsWith("Будет удалено:\n"));
    EXPECT_TRUE(prompter.questions[0].text.endsWith("\n\nЭто действие нельзя отменить."));
    EXPECT_EQ(last_message(), "Файлы сборки удалены.");
    // No instances remain, so the page is back on the empty state.
    EXPECT_EQ(page->states()->currentIndex(), 0);
    EXPECT_TRUE(store.list().empty());
}

// The files are picked in order good, bad, third; the bad name stops the batch, so third.jar is
// never copied though valid.
TEST_F(InstancePageTest, AddsJarsOffTheWindowThreadStoppingAtTheFirstFailure) {
    const std::string id = add_instance("Mods");
    EXPECT_TRUE(ran_off_window_thread("load"));
    korva::test::write_text(dir / "in" / "good.jar", korva::test::mod_jar("good"));
    korva::test::write_text(dir / "in" / "Bad Mod!.jar", korva::test::mod_jar("bad"));
    korva::test::write_text(dir / "in" / "third.jar", korva::test::mod_jar("third"));
    const auto path = [&](const char* name) { return QString::fromStdString((dir / "in" / name).string()); };
    // The prompter hands back one string for the file chooser with the chosen paths joined by a
    // bar.
    prompter.answers.push_back(path("good.jar") + "|" + path("Bad Mod!.jar") + "|" + path("third.jar"));
    page->add_jars();
    settle();
    EXPECT_TRUE(ran_off_window_thread("add_jar"));
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_EQ(prompter.messages.back().kind, MessageKind::warning);
    // The warning names the first failure and then the count actually added, here 1.
    EXPECT_EQ(last_message(), "Не удалось добавить «Bad Mod!.jar»: Недопустимое имя файла\nДобавлено модов: 1.");
    const fs::path mods = store.path_for(id) / "mods";
    EXPECT_TRUE(fs::exists(mods / "good.jar"));
    EXPECT_FALSE(fs::exists(mods / "third.jar"));

    // Toggling moves the file; while the game runs the store refuses and the page says why.
    ASSERT_EQ(page->mod_list()->count(), 1);
    page->mod_list()->setCurrentRow(0);
    // Toggling moves the jar from mods into disabled_mods and marks the row with a hollow circle.
    page->toggle_mod();
    EXPECT_TRUE(fs::exists(store.path_for(id) / "disabled_mods" / "good.jar"));
    EXPECT_TRUE(page->mod_list()->item(0)->text().startsWith("○ "));
    {
        // The value returned by mark_running is held only inside this block, so the running state
        // lasts just for the toggle tried below.
        const auto running = store.mark_running(id);
        page->toggle_mod();
        EXPECT_EQ(last_message(), "Игра этой сборки запущена: закройте её и повторите");
        // The refused toggle leaves the jar where the earlier toggle put it.
        EXPECT_TRUE(fs::exists(store.path_for(id) / "disabled_mods" / "good.jar"));
    }
}

// coolmod declares libdep as a dependency, so one install fetches both after a single question.
TEST_F(InstancePageTest, InstallsAModWithItsDependencyAfterConfirmation) {
    const std::string id = add_instance("Modrinth");
    server.publish("libdep", {server.version("libdep", "DEPv1", "libdep-1.0.jar", korva::test::mod_jar("libdep"))});
    server.publish("coolmod", {server.version("coolmod", "COOLv1", "coolmod-1.0.jar", korva::test::mod_jar("coolmod"),
                                              {korva::test::dependency("libdep")})});
    // Title and description carry markup, so the row checks below show the page keeps such text as
    // plain characters.
    server.set_search_answer({{"hits", korva::core::Json::array({{{"project_id", "coolmod"},
                                                                  {"title", "<b>Cool</b> mod"},
                                                                  {"description", "<img src=x>"},
                                                                  {"downloads", 5}}})}});
    // Surrounding spaces in the query must not stop the search from reaching the fake server.
    page->search_field()->setText("  cool ");
    page->search_modrinth();
    settle();
    ASSERT_EQ(page->search_list()->count(), 1);
    // Each row is title, newline, description, exactly as received.
    EXPECT_EQ(page->search_list()->item(0)->text(), "<b>Cool</b> mod\n<img src=x>");
    page->search_list()->setCurrentRow(0);

    prompter.confirm_answer = true;
    page->install_selected();
    settle();
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].title, "Установить всё");
    // The dependency is listed before the mod that needs it.
    EXPECT_EQ(prompter.questions[0].text,
              "Будут установлены мод и обязательные зависимости:\nlibdep DEPv1\ncoolmod COOLv1");
    EXPECT_EQ(last_message(), "Установлено модов: 2");
    EXPECT_TRUE(fs::exists(store.path_for(id) / "mods" / "libdep-1.0.jar"));
    EXPECT_TRUE(fs::exists(store.path_for(id) / "mods" / "coolmod-1.0.jar"));
}

// Builds a search reply with a single hit whose description is empty, so its row reads as the
// title followed by a newline.
korva::core::Json search_hits(const std::string& title) {
    return {
        {"hits", korva::core::Json::array({{{"project_id", "p-" + title}, {"title", title}, {"description", ""}}})}};
}

// Two searches overlap: the first is held inside the worker until released, the second answers
// first, and the first's later answer must not replace it.
TEST_F(InstancePageTest, AnEarlierSearchAnsweringLateNeverReplacesTheLatest) {
    add_instance("Search");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> searches{0};
    // Replaces the recording probe from the constructor; only the first search blocks, because
    // searches++ returns 0 just once.
    page->set_worker_probe([&, released](const char* task) {
        if (std::string(task) == "search" && searches++ == 0) released.wait();  // the first is held back
    });
    page->search_field()->setText("old");
    page->search_modrinth();
    // Waits until the first search is actually parked in its worker before starting the second.
    ASSERT_TRUE(spin_until([&] { return searches.load() == 1; }));
    server.set_search_answer(search_hits("newest"));
    page->search_field()->setText("new");
    page->search_modrinth();
    // Checked before release, so the newer search must show while the older one is still held.
    const bool shown = spin_until([&] { return page->search_list()->count() == 1; }, 10000);
    // The reply is swapped before release, so the held search, once it runs, receives "stale".
    server.set_search_answer(search_hits("stale"));
    release.set_value();
    ASSERT_TRUE(shown);
    EXPECT_EQ(page->search_list()->item(0)->text(), "newest\n");

    // Both requests have now reached the server, so the held search has finished its request.
    ASSERT_TRUE(spin_until([&] { return server.api_targets().size() == 2; }, 10000));
    // Spins for 500 ms with no condition, giving the stale reply time to arrive; the row must
    // still read newest.
    spin_until([] { return false; }, 500);  // the stale answer's delivery, were it shown
    EXPECT_EQ(page->search_list()->item(0)->text(), "newest\n");
}

// While the newly chosen row loads, play stays disabled and play() emits nothing, so the game of
// the row shown before cannot be launched.
TEST_F(InstancePageTest, WhileARowLoadsNothingActsOnTheInstanceShownBefore) {
    const std::string first = add_instance("First");
    const std::string second = add_instance("Second");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> loading{false};
    // Holds only the load task until release; other tasks pass straight through.
    page->set_worker_probe([&, released](const char* task) {
        if (std::string(task) != "load") return;
        loading = true;
        released.wait();
    });
    QStringList launched;
    QObject::connect(page.get(), &InstancePage::launch_requested, [&](const QString& id) { launched << id; });
    ASSERT_EQ(page->current()->id, second);
    page->refresh(QString::fromStdString(first));
    // The load is parked in its worker, so the page is between rows.
    ASSERT_TRUE(spin_until([&] { return loading.load(); }));
    EXPECT_FALSE(page->play_button()->isEnabled());
    page->play();
    EXPECT_TRUE(launched.isEmpty());
    release.set_value();
    settle();
    EXPECT_TRUE(page->play_button()->isEnabled());
    page->play();
    // After the load the launch goes to the newly chosen instance, not the one shown before.
    EXPECT_EQ(launched, QStringList{QString::fromStdString(first)});
}

// With no snapshots the menu restore only reports so and never opens a pick.
TEST_F(InstancePageTest, SnapshotThenRestoreAsANewInstance) {
    add_instance("Saved");
    page->restore_from_menu();
    EXPECT_EQ(last_message(), "Резервных копий пока нет.");
    EXPECT_TRUE(prompter.picks.empty());
    // The retention set here, 3, is what the success message quotes.
    page->set_backup_retention(3);
    page->back_up();
    settle();
    ASSERT_TRUE(last_message().startsWith("Копия создана: snapshot-")) << last_message().toStdString();
    EXPECT_TRUE(last_message().endsWith(". Хранятся 3 последних копий."));
    // A small instance is backed up without any question.
    EXPECT_TRUE(prompter.questions.empty());  // small: no question
    ASSERT_EQ(page->snapshot_list()->count(), 1);
    // Each snapshot row ends with its size in megabytes.
    EXPECT_TRUE(page->snapshot_list()->item(0)->text().endsWith(" МБ"));

    page->snapshot_list()->setCurrentRow(0);
    // Restoring makes a separate instance named after the source with a restored suffix, leaving
    // the source as it was.
    page->restore_selected();
    settle();
    EXPECT_EQ(last_message(), "Копия восстановлена в отдельную сборку.");
    EXPECT_EQ(page->instance_list()->count(), 2);
    EXPECT_TRUE(page->current()->name.starts_with("Saved — restored "));

    // Past 2 GiB the player is asked first, with the fixed note; declining makes nothing.
    const std::string large = add_instance("Large");
    korva::test::write_text(store.path_for(large) / "saves" / "big.bin", "");
    // Makes the save file 2 GiB plus one byte, one byte over the limit, so the size question must
    // appear.
    fs::resize_file(store.path_for(large) / "saves" / "big.bin", std::int64_t{2} * 1024 * 1024 * 1024 + 1);
    prompter.confirm_answer = false;
    page->back_up();
    settle();
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].title, "Большая резервная копия");
    EXPECT_EQ(prompter.questions[0].text,
              "Размер исходных файлов 2.0 ГБ. Создать копию?\n"
              "Хранятся 5 последних копий; при превышении лимита самая старая удаляется.");
    // The Large instance is now selected and declining made no snapshot for it.
    EXPECT_EQ(page->snapshot_list()->count(), 0);
}

// Export runs on a worker; a second export to the same path asks before replacing; importing the
// archive makes a new instance with the same files.
TEST_F(InstancePageTest, ExportsOffTheWindowThreadAsksBeforeReplacingAndImportsBack) {
    const std::string id = add_instance("Моя сборка");
    korva::test::write_text(store.path_for(id) / "config" / "a.toml", "x = 1");
    const QString target = QString::fromStdString((dir / "out.zip").string());
    prompter.answers.push_back(target);
    page->export_zip();
    settle();
    EXPECT_EQ(prompter.choosers.back().start, "instance.zip");  // Cyrillic is no safe file name
    EXPECT_EQ(last_message(), "Сборка экспортирована.");
    EXPECT_TRUE(ran_off_window_thread("export"));

    // The file exists now: asked once, and declining leaves it as it is.
    const std::string exported = korva::test::read_text(dir / "out.zip");
    prompter.answers.push_back(target);
    page->export_zip();
    settle();
    // The first export asked nothing because the target did not exist yet; this is the only
    // question so far.
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].text, "Файл «out.zip» уже существует. Заменить его?");
    EXPECT_EQ(last_message(), "Сборка не экспортирована: файл «out.zip» уже существует.");
    EXPECT_EQ(korva::test::read_text(dir / "out.zip"), exported);

    prompter.answers.push_back(target);
    // Accepts the archive summary question, so the import goes ahead.
    prompter.confirm_answer = true;
    page->import_zip();
    settle();
    EXPECT_EQ(prompter.questions.back().title, "Анализ ZIP");
    EXPECT_TRUE(prompter.questions.back().text.startsWith("Minecraft: 1.21.1\nЗагрузчик: fabric\nМодов: 0\n"));
    EXPECT_EQ(last_message(), "ZIP импортирован в новую сборку.");
    EXPECT_EQ(page->instance_list()->count(), 2);
    // The imported instance is now current and holds the config file written into the original.
    EXPECT_EQ(korva::test::read_text(store.path_for(page->current()->id) / "config" / "a.toml"), "x = 1");
}

TEST_F(InstancePageTest, DuplicatesOffTheWindowThreadAndRefusesASecondCopyMeanwhile) {
    add_instance("Original");
    page->duplicate();
    // The second call comes before the first copy finishes and is refused with a message instead
    // of starting a second copy.
    page->duplicate();  // the first is still copying
    EXPECT_EQ(last_message(), "Со сборкой уже выполняется операция. Дождитесь её окончания.");
    settle();
    EXPECT_TRUE(ran_off_window_thread("duplicate"));
    EXPECT_EQ(page->instance_list()->count(), 2);
    // The copy becomes current and takes the source name with a copy suffix.
    EXPECT_EQ(page->current()->name, "Original — копия");

    page->duplicate();  // the operation is over: allowed again
    settle();
    EXPECT_EQ(page->instance_list()->count(), 3);
}

TEST_F(InstancePageTest, MovesTheFolderOffTheWindowThread) {
    const std::string id = add_instance("Moving");
    korva::test::write_text(store.path_for(id) / "saves" / "world" / "level.dat", "level");
    const fs::path destination = dir / "home" / "games" / "moving";
    prompter.answers.push_back(QString::fromStdString(destination.string()));
    // The move question is answered with the first choice, so the files move instead of only the
    // folder setting changing.
    prompter.choose_answer = 0;  // "Переместить файлы"
    page->change_folder();
    settle();
    EXPECT_EQ(prompter.questions.back().title, "Изменение папки сборки");
    EXPECT_TRUE(ran_off_window_thread("relocate"));
    // The store now reports the new location, and the folder field shows it.
    EXPECT_EQ(store.path_for(id), destination);
    EXPECT_EQ(korva::test::read_text(destination / "saves" / "world" / "level.dat"), "level");
    EXPECT_EQ(page->folder_field()->text(), QString::fromStdString(destination.string()));

    // A mods folder that is a link is not opened.
    fs::remove_all(destination / "mods");
    // The mods folder is replaced by a link pointing at the temporary root.
    fs::create_directory_symlink(dir.path(), destination / "mods");
    page->open_folder_for("mods");
    // The opener was never called; the page warned instead.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(prompter.messages.back().kind, MessageKind::warning);
}

// memory_gb turns megabytes into gigabytes with a fraction only when needed: 4608 / 1024 gives
// 4.5, while 4096 and 6144 give whole numbers.
TEST(InstanceTexts, MemoryAndProposedArchiveNames) {
    EXPECT_EQ(korva::ui::pages::memory_gb(4096), "4");
    EXPECT_EQ(korva::ui::pages::memory_gb(4608), "4.5");
    EXPECT_EQ(korva::ui::pages::memory_gb(6144), "6");
    korva::instances::UserInstance instance;
    const std::pair<std::string, QString> names[] = {
        {"Alpha 2", "Alpha 2.zip"}, {"Моя сборка", "instance.zip"}, {"../x", "x.zip"}, {"Мир: Hard", "Hard.zip"}};
    for (const auto& [name, proposed] : names) {
        instance.name = name;
        EXPECT_EQ(korva::ui::pages::export_file_name(instance), proposed) << name;
    }
}

// Importing a folder copies it into a new instance, prefilling the dialog from the folder's
// instance.json and mods, and leaves the source where it was.
TEST_F(InstancePageTest, ImportsAFolderThroughTheDialogLeavingItAsItIs) {
    const fs::path source = dir / "home" / "old-game";
    korva::test::write_text(source / "mods" / "a.jar", korva::test::mod_jar("a"));
    korva::test::write_text(source / "options.txt", "fov:90");
    korva::test::write_text(source / "instance.json",
                            R"({"minecraft_version": "1.20.1", "loader": "FORGE", "loader_version": "47.2.0"})");
    prompter.answers.push_back(QString::fromStdString(source.string()));
    // The dialog is prefilled from the folder: its name from the folder name, the version and
    // loader from instance.json, with the loader's case normalised.
    prompter.on_dialog = [](QDialog& shown) {
        auto& dialog = dynamic_cast<CreateInstanceDialog&>(shown);
        EXPECT_TRUE(dialog.windowTitle().startsWith("Импорт копии · 1 модов · "));
        EXPECT_EQ(dialog.name_field()->text(), "old-game");
        EXPECT_EQ(dialog.version_field()->text(), "1.20.1");
        EXPECT_EQ(dialog.loader_choice()->currentText(), "Forge");
        EXPECT_EQ(dialog.loader_version_field()->text(), "47.2.0");
        // The install path cannot be edited during a folder import.
        EXPECT_FALSE(dialog.install_path_field()->isEnabled());
        return true;
    };
    prompter.confirm_answer = true;
    page->import_folder();
    settle();
    EXPECT_EQ(prompter.questions.back().title, "Импорт папки");
    EXPECT_TRUE(
        prompter.questions.back().text.startsWith("Найдено:\nMinecraft: 1.20.1\nLoader: forge 47.2.0\nМодов: 1\n"));
    EXPECT_EQ(last_message(), "Папка скопирована в новую сборку.");
    ASSERT_TRUE(page->current());
    EXPECT_EQ(page->current()->name, "old-game");
    EXPECT_EQ(korva::test::read_text(store.path_for(page->current()->id) / "options.txt"), "fov:90");
    // The source still has its jar, so the folder was copied rather than moved.
    EXPECT_TRUE(fs::exists(source / "mods" / "a.jar"));
}

TEST_F(InstancePageTest, RenamesSavesSettingsAndHides) {
    const std::string id = add_instance("Before");
    // A new instance's history starts with an instance_created entry.
    EXPECT_TRUE(page->history_list()->item(0)->text().endsWith("  •  instance_created"));
    prompter.text_answer = "After";
    page->rename();
    settle();
    EXPECT_EQ(page->name_label()->text(), "After");

    page->memory_field()->setValue(8192);
    // Spaces at both ends and between arguments are dropped; the text is split into one argument
    // per word.
    page->jvm_field()->setText("  -XX:+UseG1GC   -Dx=1 ");
    // Saving runs on the window thread, so the message is checked without settle().
    page->save_settings();
    EXPECT_EQ(last_message(), "Параметры сохранены.");
    const auto saved = store.load(id);
    EXPECT_EQ(saved.memory_mb, 8192);
    EXPECT_EQ(saved.jvm_args, (std::vector<std::string>{"-XX:+UseG1GC", "-Dx=1"}));

    // Hiding takes the instance off the list but keeps its folder, and with nothing else listed
    // the page shows its empty state.
    page->hide();
    settle();
    EXPECT_EQ(page->states()->currentIndex(), 0);
    EXPECT_TRUE(fs::exists(store.path_for(id)));
}

TEST_F(InstancePageTest, RemovesEverySelectedModAfterOneQuestion) {
    const std::string id = add_instance("Mods");
    for (const char* name : {"a.jar", "b.jar", "c.jar"})
        korva::test::write_text(store.path_for(id) / "mods" / name, korva::test::mod_jar(name));
    // The jars are written straight to disk, so a refresh is needed for the page to list them.
    page->refresh(QString::fromStdString(id));
    settle();
    ASSERT_EQ(page->mod_list()->count(), 3);
    page->mod_list()->item(0)->setSelected(true);
    page->mod_list()->item(2)->setSelected(true);
    // The row's UserRole holds the mod's file name; row 1 is the one left unselected.
    const QString kept = page->mod_list()->item(1)->data(Qt::UserRole).toString();

    prompter.confirm_answer = false;
    // Declining the single question removes nothing; the count in the question is the number of
    // selected rows.
    page->remove_mods();
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].title, "Удаление");
    EXPECT_EQ(prompter.questions[0].text, "Удалить выбранные моды (2) из сборки?");
    EXPECT_EQ(store.load(id).installed_mods.size(), 3u);

    prompter.confirm_answer = true;
    page->remove_mods();
    // After yes both selected mods go at once, and store and list agree on the one left.
    settle();
    const auto left = store.load(id).installed_mods;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(QString::fromStdString(left[0].filename), kept);
    ASSERT_EQ(page->mod_list()->count(), 1);
    EXPECT_EQ(page->mod_list()->item(0)->data(Qt::UserRole).toString(), kept);
}

TEST_F(InstancePageTest, DeletesASnapshotOnlyWhenTheQuestionIsAnsweredYes) {
    const std::string id = add_instance("Saved");
    // With no snapshots the menu delete only reports so.
    page->delete_snapshot_from_menu();
    EXPECT_EQ(last_message(), "Резервных копий пока нет.");
    page->back_up();
    settle();
    ASSERT_EQ(page->snapshot_list()->count(), 1);
    // The row's UserRole holds the snapshot's file name inside the instance's copies folder.
    const QString name = page->snapshot_list()->item(0)->data(Qt::UserRole).toString();
    const fs::path file = store.path_for(id) / korva::instances::MANIFEST_COPIES / name.toStdString();
    ASSERT_TRUE(fs::is_regular_file(file));

    page->snapshot_list()->setCurrentRow(0);
    prompter.confirm_answer = false;
    // Declining keeps both the file and the row.
    page->delete_selected_snapshot();
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].title, "Удаление копии");
    EXPECT_EQ(prompter.questions[0].text, "Удалить выбранную резервную копию?");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(page->snapshot_list()->count(), 1);

    // The menu path asks twice: first a pick of which snapshot, here the first, then a yes or no
    // naming it.
    prompter.pick_answer = 0;
    prompter.confirm_answer = true;
    page->delete_snapshot_from_menu();
    ASSERT_EQ(prompter.picks.size(), 1u);
    EXPECT_EQ(prompter.picks[0].title, "Удаление копии");
    EXPECT_EQ(prompter.picks[0].label, "Выберите резервную копию");
    EXPECT_EQ(prompter.picks[0].items, QStringList{name});
    EXPECT_EQ(prompter.questions.back().text, "Удалить " + name + "?");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(page->snapshot_list()->count(), 0);
}

}  // namespace
