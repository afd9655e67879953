// The studio page over a real instance store and studio service in a temporary folder: editing
// and saving a project, sides, checks and packs on the page's worker, submission packages, the
// reviewer's inbox, the preview and leaving with unsaved edits.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/path_text.h"
#include "studio/project.h"
#include "studio/studio_fixture.h"
#include "ui/pages/create_instance_dialog.h"
#include "ui/pages/studio_form.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_tabs.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/title_bar.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_rail.h"
#include "ui/qt_app.h"
#include "ui/scripted_prompter.h"

namespace {

namespace fs = std::filesystem;
using korva::core::Json;
using korva::ui::SaveAnswer;
using korva::ui::pages::CreateInstanceDialog;
using korva::ui::pages::StudioPage;

// Goes through utf8_of so that non-ASCII folder names compare equal to the paths the page prints.
QString qt_path(const fs::path& path) {
    return QString::fromStdString(korva::core::utf8_of(path));
}

// A creator's project with two mods (one declares the client side, one declares nothing) and the
// studio page over its store, in creator mode and refreshed.
class StudioPageTest : public ::testing::Test, public korva::studio::test_fixture::StudioProject {
protected:
    // Adds one mod that declares the client environment and one with no descriptor. The work hook
    // runs for each worker job and records the count and thread under a lock, because it runs off
    // the test thread. Creator mode is set before refresh so that the project loads into the
    // editor.
    StudioPageTest() {
        add_fabric_mod("map.jar", "map", R"("environment": "client")");
        add_mod("plain.jar", {{"readme.txt", "no descriptor"}});
        page_.set_work_hook([this] {
            const std::lock_guard lock(threads_lock_);
            ++works_;
            work_threads_.insert(std::this_thread::get_id());
        });
        page_.set_mode(true);
        page_.refresh();
    }

    void press(const QString& text) {
        // action() finds a page button by its shown text. A missing button fails through
        // ASSERT_NE, which returns only from press, so the calling test continues.
        QPushButton* pressed = page_.action(text);
        ASSERT_NE(pressed, nullptr) << text.toStdString();
        pressed->click();
    }
    // Presses and waits for the worker's result.
    void press_and_wait(const QString& text) {
        press(text);
        // Polls until the page is no longer busy, with a limit of 20000. A worker that never
        // finishes fails here rather than hanging.
        ASSERT_TRUE(korva::test::spin_until([this] { return !page_.busy(); }, 20000));
    }
    QString output() const { return page_.output()->toPlainText(); }
    // setText alone does not emit textEdited, which Qt sends only for user edits. The helper emits
    // it by hand so the page reacts as it would to typing and marks itself dirty.
    void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
    }
    // Makes the project ready for a client pack: sides known, a valid version.
    void make_valid() {
        // classify writes sides through the studio service, not the page, so the refresh is what
        // brings them into the editor.
        studio_.classify(id_, {"map.jar"}, "client");
        studio_.classify(id_, {"plain.jar"}, "both");
        page_.refresh();
    }
    void select_mod(const QString& file) {
        // Exact match on the file name; the ASSERT requires exactly one row before it is made
        // current.
        const auto rows = page_.sides()->mods()->findItems(file, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        page_.sides()->mods()->setCurrentItem(rows.front());
    }

    // Members are built in declaration order, so the QApplication exists before the prompter and
    // page widgets. page_ uses store_ from the fixture base, which is built before any member.
    QApplication& app_ = korva::test::qt_app();  // before the first widget
    korva::test::ScriptedPrompter prompter_;
    StudioPage page_{store_, prompter_};
    // This lock guards work_threads_ and works_, which the worker thread writes and the test
    // thread reads after spin_until.
    std::mutex threads_lock_;
    std::set<std::thread::id> work_threads_;
    int works_ = 0;
};

TEST_F(StudioPageTest, EditsAreSavedAndLeavingWithUnsavedEditsAsksFirst) {
    // Both mods count as having no side, because nothing has been classified yet.
    EXPECT_TRUE(page_.statistics()->text().startsWith("Minecraft 1.21.1 · fabric · 2 модов · "));
    EXPECT_TRUE(page_.statistics()->text().endsWith("Сторона не указана: 2"));
    EXPECT_EQ(page_.state_line()->text(), "Публикация · Local Draft");
    EXPECT_EQ(output(), "Локальный черновик · " + qt_path(home_));
    EXPECT_EQ(page_.form().name->text(), "Остров");
    EXPECT_EQ(page_.form().channel->currentText(), "dev");
    // Texts from instances, mods and packages are never read as markup.
    for (QLabel* shown : page_.findChildren<QLabel*>()) {
        if (shown->objectName().isEmpty()) continue;  // the form's own row titles
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << shown->text().toStdString();
    }

    // The name keeps its trailing spaces when saved, while the summary's surrounding spaces are
    // trimmed, as the saved values below show.
    type(page_.form().name, "Остров  ");
    type(page_.form().metadata.at("summary"), "  Ферма и маяк  ");
    EXPECT_TRUE(page_.dirty());
    EXPECT_EQ(page_.state_line()->text(), "● Несохранённые изменения");

    prompter_.save_answer = SaveAnswer::cancel;
    // A cancel answer makes may_leave return false after asking exactly one question.
    EXPECT_FALSE(page_.may_leave());
    ASSERT_EQ(prompter_.questions.size(), 1u);
    EXPECT_EQ(prompter_.questions[0].title, "Несохранённые изменения");
    EXPECT_EQ(prompter_.questions[0].text, "Сохранить изменения проекта?");

    prompter_.save_answer = SaveAnswer::save;
    // A save answer makes the page write the project first, then allow leaving, and clears dirty.
    EXPECT_TRUE(page_.may_leave());
    const Json saved = studio_.load(id_);
    EXPECT_EQ(saved["name"], "Остров  ");
    EXPECT_EQ(saved["metadata"]["summary"], "Ферма и маяк");
    // After one save, metadata holds 13 keys and presentation 4, whatever the form filled.
    EXPECT_EQ(saved["metadata"].size(), 13u);
    EXPECT_EQ(saved["presentation"].size(), 4u);
    EXPECT_FALSE(page_.dirty());
    EXPECT_EQ(page_.state_line()->text(), "Локальный черновик");
    EXPECT_EQ(output(), "Черновик сохранён локально.");

    QString launched;
    // The test launch passes the project id as its argument.
    QObject::connect(&page_, &StudioPage::test_launch_requested, [&](const QString& id) { launched = id; });
    press("Тестовый запуск");
    EXPECT_EQ(launched, QString::fromStdString(id_));
    press("Результат запуска");
    // Before any run, the launch result reports no run, no exit code and no duration.
    EXPECT_TRUE(output().contains("Запуск: не запускалась\nExit code: пока нет\nДлительность: пока нет с"));

    // After leaving creator mode, a refresh replaces the output with the request to enable it.
    page_.set_mode(false);
    page_.refresh();
    EXPECT_EQ(output(), "Включите Creator Mode в дополнительных настройках");
}

TEST_F(StudioPageTest, CancellingALeaveKeepsTheEditedProjectSelected) {
    // The second instance is created in the store directly, so a refresh is needed for it to
    // appear in the list.
    store_.create("Второй", "1.20.1", "fabric", "0.16.5");
    page_.refresh();
    ASSERT_EQ(page_.projects()->count(), 2);
    const std::string first = page_.project_id();
    type(page_.form().version, "2.0.0");

    prompter_.save_answer = SaveAnswer::cancel;
    // With a cancel answer, the refresh keeps the unsaved version in the form instead of reloading
    // it from the store.
    page_.refresh();  // as the host does each time it shows the page
    EXPECT_EQ(page_.form().version->text(), "2.0.0");
    EXPECT_TRUE(page_.dirty());
    // Choosing another row while the leave is cancelled puts the selection back on row 0 and keeps
    // the edits.
    page_.projects()->setCurrentRow(1);
    EXPECT_EQ(page_.project_id(), first);
    EXPECT_EQ(page_.projects()->currentRow(), 0);
    EXPECT_EQ(page_.form().version->text(), "2.0.0");

    prompter_.save_answer = SaveAnswer::discard;
    // A discard answer switches projects and drops the unsaved edits.
    page_.projects()->setCurrentRow(1);
    EXPECT_NE(page_.project_id(), first);
    EXPECT_FALSE(page_.dirty());

    // The filter "ВТОР" still matches "Второй", so matching ignores case, and "Остров" is hidden.
    page_.filter()->setText("ВТОР");
    EXPECT_TRUE(page_.projects()
                    ->item(page_.projects()->row(page_.projects()->findItems("Остров", Qt::MatchExactly)[0]))
                    ->isHidden());
    EXPECT_FALSE(page_.projects()->findItems("Второй", Qt::MatchExactly)[0]->isHidden());
}

TEST_F(StudioPageTest, AutomaticSidesRunOnTheWorkerAndKeepUnsavedManualChoices) {
    select_mod("plain.jar");
    // textActivated is what a player's pick emits and what the page records; setCurrentText only
    // moves the box. Both are done so the choice is recorded and shown.
    emit page_.sides()->side()->textActivated("server");
    page_.sides()->side()->setCurrentText("server");
    ASSERT_TRUE(page_.dirty());

    // One mod is determined automatically, and undecided ones are left for manual checking.
    press_and_wait("Определить очевидные стороны автоматически");
    EXPECT_EQ(output(), "Автоматически определено: 1. Неопределённые моды оставлены для ручной проверки.");
    ASSERT_EQ(works_, 1);
    // The hook never ran on the test thread, so the work happened on the page's worker.
    EXPECT_EQ(work_threads_.count(std::this_thread::get_id()), 0u);
    // The reload after the result keeps the creator's unsaved choice.
    EXPECT_TRUE(page_.dirty());
    EXPECT_EQ(korva::studio::side_of(page_.project(), "plain.jar"), "server");
    EXPECT_EQ(page_.sides()->side()->currentText(), "server");

    // Saving writes the manual server choice for plain.jar alongside the automatic client side of
    // map.jar.
    press("Сохранить");
    const Json saved = studio_.load(id_);
    EXPECT_EQ(korva::studio::side_of(saved, "plain.jar"), "server");
    EXPECT_EQ(korva::studio::side_of(saved, "map.jar"), "client");

    // The bulk buttons save at once.
    page_.sides()->mods()->selectAll();
    // With both mods selected, the third bulk button marks them "both" and saves without a
    // separate save press.
    page_.sides()->bulk()[2]->click();
    EXPECT_EQ(output(), "2 модов отмечено как both.");
    EXPECT_EQ(korva::studio::side_of(studio_.load(id_), "map.jar"), "both");
}

TEST_F(StudioPageTest, ValidationRunsOnceOnTheWorkerAndShowsItsProblems) {
    // "1.x" breaks the 1.2.3 version form, which the check reports as an ERROR.
    type(page_.form().version, "1.x");
    press("Проверить");
    // A second press while the first check is still busy is ignored, so works_ ends at 1.
    press("Проверить");  // while the first one runs: nothing
    ASSERT_TRUE(korva::test::spin_until([this] { return !page_.busy(); }, 20000));
    EXPECT_EQ(works_, 1);
    EXPECT_EQ(work_threads_.count(std::this_thread::get_id()), 0u);
    EXPECT_TRUE(output().contains("ERROR · Версия проекта должна иметь формат 1.2.3\n  → ")) << output().toStdString();

    // With no baseline recorded yet, both mods are listed as added.
    press_and_wait("Изменения файлов");
    EXPECT_TRUE(output().startsWith("added:\nmods/map.jar\nmods/plain.jar\nremoved:\nchanged:"))
        << output().toStdString();
    EXPECT_EQ(works_, 2);
}

TEST_F(StudioPageTest, AServerPackIsBlockedByUnknownSidesThenWrittenOnceToANewFile) {
    const fs::path target = dir_ / "server.zip";
    // While sides are unknown, the server pack is blocked with a single message and no file
    // chooser is opened.
    press("Server ZIP");
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].title, "Экспорт заблокирован");
    EXPECT_TRUE(prompter_.messages[0].text.startsWith("SERVER PACK\n\nIncluded mods: "));
    EXPECT_TRUE(prompter_.messages[0].text.endsWith("\n\nУкажите сторону неизвестных модов."));
    EXPECT_TRUE(prompter_.choosers.empty());

    make_valid();
    prompter_.confirm_answer = true;
    prompter_.answers = {qt_path(target)};
    press("Server ZIP");
    // A save after the worker wrote the baseline, before its result arrives, keeps what it wrote.
    for (int waited = 0; studio_.load(id_)["baseline"].empty() && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    type(page_.form().version, "1.0.1");
    press("Сохранить");
    ASSERT_TRUE(korva::test::spin_until([this] { return !page_.busy(); }, 20000));
    EXPECT_EQ(studio_.load(id_)["version"], "1.0.1");
    ASSERT_EQ(prompter_.choosers.size(), 1u);
    EXPECT_EQ(prompter_.choosers[0].title, "Локальный пакет");
    EXPECT_EQ(prompter_.choosers[0].start, "server.zip");
    EXPECT_EQ(output(), "Пакет сохранён: " + qt_path(target) + "\nЛокальный кандидат без официальной подписи.");
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(prompter_.questions.back().title, "Проверка пакета");

    // The export recorded its files as the baseline.
    press_and_wait("Изменения файлов");
    // After the export, the baseline equals the current files, so all three lists are empty.
    EXPECT_EQ(output(), "added:\nremoved:\nchanged:");

    // An existing destination is refused once, clearly, and left as it was.
    const auto size = fs::file_size(target);
    prompter_.answers = {qt_path(target)};
    const int works = works_;
    // An existing destination is refused before any work starts. works_ is unchanged and the page
    // is not busy, but the chooser was asked a second time and the file size is untouched.
    press("Client ZIP");
    EXPECT_EQ(works_, works);
    EXPECT_FALSE(page_.busy());
    EXPECT_EQ(prompter_.choosers.size(), 2u);
    EXPECT_TRUE(prompter_.messages.back().text.startsWith("Файл уже существует: " + qt_path(target)));
    EXPECT_EQ(fs::file_size(target), size);
}

TEST_F(StudioPageTest, ASubmissionIsPreparedPreviewedAndReviewed) {
    make_valid();
    type(page_.form().name, "Island: Two/Players");
    type(page_.form().version, "1.0.0");
    type(page_.form().metadata.at("summary"), "Остров на двоих");
    type(page_.form().metadata.at("category"), "Survival");
    page_.form().description->setPlainText("Остров на двоих: ферма, шахта и маяк.");
    // picture() writes an image of the given pixel size and returns its path as text.
    page_.form().assets.at("icon")->setText(QString::fromStdString(picture(dir_ / "art/icon.png", 256, 256)));
    page_.form().assets.at("banner")->setText(QString::fromStdString(picture(dir_ / "art/banner.png", 1920, 1080)));
    page_.form().assets.at("video")->setText(qt_path(dir_ / "art/trailer.mp4"));

    // A video without a poster: the presentation's own message, and the editor stays.
    page_.form().preview->click();
    ASSERT_TRUE(korva::test::spin_until([this] { return !page_.busy(); }, 20000));
    EXPECT_FALSE(output().isEmpty());
    EXPECT_EQ(page_.stack()->currentIndex(), 0);
    // Clearing the video lets the preview open on stack index 1. Going back destroys it, so
    // preview_page() becomes null.
    page_.form().assets.at("video")->setText({});
    page_.form().preview->click();
    ASSERT_TRUE(korva::test::spin_until([this] { return page_.stack()->currentIndex() == 1; }, 20000));
    ASSERT_NE(page_.preview_page(), nullptr);
    EXPECT_EQ(page_.preview_page()->title()->text(), "Island: Two/Players");
    EXPECT_FALSE(page_.preview_page()->play()->isEnabled());
    page_.action("← Вернуться в редактор")->click();
    EXPECT_EQ(page_.stack()->currentIndex(), 0);
    EXPECT_EQ(page_.preview_page(), nullptr);

    const fs::path package = dir_ / "island.korva-submission";
    prompter_.confirm_answer = true;
    prompter_.answers = {qt_path(package)};
    // After the confirm question, the chooser proposes a name where ":", "/" and spaces become
    // hyphens. For example, "Island: Two/Players" at 1.0.0 gives
    // "Island-Two-Players-1.0.0.korva-submission".
    press_and_wait("Подготовить к публикации…");
    EXPECT_EQ(prompter_.questions.back().title, "Submission Wizard");
    EXPECT_TRUE(prompter_.questions.back().text.endsWith("Пакет никуда не отправляется.\n\nПродолжить?"));
    // The proposed name is a bare file name whatever the project is called.
    EXPECT_EQ(prompter_.choosers.back().start, "Island-Two-Players-1.0.0.korva-submission");
    EXPECT_TRUE(output().startsWith("Submission package prepared\nID: ")) << output().toStdString();
    EXPECT_TRUE(output().endsWith(qt_path(package) + "\n\nДанные никуда не отправлены."));
    page_.refresh();
    // Only after a refresh does the state line show the submission state.
    EXPECT_EQ(page_.state_line()->text(), "Публикация · Ready For Submission");

    // The reviewer's inbox, only with the review right.
    EXPECT_FALSE(page_.tabs()->isTabVisible(page_.tabs()->indexOf(page_.review())));
    // The review tab stays hidden until set_role grants the review right. The inbox then lists the
    // prepared package as revision 1.
    page_.set_role("reviewer", true);
    EXPECT_TRUE(page_.tabs()->isTabVisible(page_.tabs()->indexOf(page_.review())));
    QListWidget* inbox = page_.review()->inbox();
    ASSERT_EQ(inbox->count(), 1);
    EXPECT_EQ(inbox->item(0)->text(), "Island: Two/Players · r1 · READY_FOR_SUBMISSION");

    prompter_.answers = {qt_path(package)};
    // Opening the package uses the chooser's answer and runs on the worker. The inbox entry then
    // moves to UNDER_REVIEW.
    page_.review()->open()->click();
    ASSERT_TRUE(korva::test::spin_until([this] { return !page_.busy(); }, 20000));
    EXPECT_TRUE(output().startsWith("Island: Two/Players · revision 1\nMinecraft 1.21.1 · fabric\nValidation: "))
        << output().toStdString();
    EXPECT_EQ(work_threads_.count(std::this_thread::get_id()), 0u);
    ASSERT_EQ(inbox->count(), 1);
    EXPECT_EQ(inbox->item(0)->text(), "Island: Two/Players · r1 · UNDER_REVIEW");

    inbox->setCurrentRow(0);
    // Approving the selected row changes its status to APPROVED.
    page_.review()->approve()->click();
    EXPECT_EQ(inbox->item(0)->text(), "Island: Two/Players · r1 · APPROVED");
    // An unknown role name throws ValueError.
    EXPECT_THROW(page_.set_role("owner"), korva::ValueError);
}

TEST_F(StudioPageTest, ANewProjectComesFromTheCreationDialogInCreatorModeOnly) {
    // A declined dialog creates nothing, so the store still holds only the fixture's project.
    prompter_.accept_dialogs = false;
    press("+ Новый проект");
    EXPECT_EQ(store_.list().size(), 1u);

    // The dialog is filled in before it is accepted. The template at index 3 gives the neoforge
    // loader and 6144 MB, as checked below.
    prompter_.on_dialog = [](QDialog& shown) {
        auto& dialog = dynamic_cast<CreateInstanceDialog&>(shown);
        dialog.name_field()->setText("Маяк");
        dialog.template_choice()->setCurrentIndex(3);  // NeoForge Tech
        dialog.width_field()->setValue(1280);
        dialog.height_field()->setValue(720);
        return true;
    };
    press("+ Новый проект");
    ASSERT_EQ(page_.projects()->count(), 2);
    EXPECT_EQ(page_.projects()->currentItem()->text(), "Маяк");
    EXPECT_EQ(page_.form().name->text(), "Маяк");
    const korva::instances::UserInstance created = store_.load(page_.project_id());
    EXPECT_EQ(created.name, "Маяк");
    EXPECT_EQ(created.loader, "neoforge");
    EXPECT_EQ(created.memory_mb, 6144);  // the dialog's options are saved with it
    EXPECT_EQ(created.resolution_width, 1280);

    page_.set_mode(false);
    // Outside creator mode the button still exists, since press asserts it, but pressing it only
    // shows the creator-mode message.
    press("+ Новый проект");
    EXPECT_EQ(output(), "Включите Creator Mode в дополнительных настройках");
    EXPECT_EQ(store_.list().size(), 2u);
}

TEST_F(StudioPageTest, ALocalReleaseAsksWithTheChangeCountsThenBuildsThePackOfItsKind) {
    make_valid();
    type(page_.form().version, "1.2.0");
    page_.form().channel->setCurrentText("beta");
    // Declining the confirm question opens no chooser and starts no work.
    prompter_.confirm_answer = false;
    press("Создать локальный релиз");
    ASSERT_EQ(prompter_.questions.size(), 1u);
    EXPECT_EQ(prompter_.questions[0].title, "Проверка перед сборкой");
    // The counts compare against an empty baseline, so both mods are added.
    EXPECT_EQ(prompter_.questions[0].text,
              "Версия: 1.2.0\nКанал: beta\nЛокальный кандидат без официальной подписи.\n"
              "added: 2\nremoved: 0\nchanged: 0");
    EXPECT_TRUE(prompter_.choosers.empty());
    EXPECT_EQ(works_, 0);

    const struct {
        const char* kind;
        const char* summary;
        const char* proposed;
    } cases[] = {{"server", "SERVER PACK\n", "server.zip"}, {"world", "CLIENT PACK\n", "client.zip"}};
    for (const auto& c : cases) {
        page_.form().kind->setCurrentText(c.kind);
        const fs::path target = dir_ / (std::string(c.kind) + ".zip");
        prompter_.confirm_answer = true;
        prompter_.answers = {qt_path(target)};
        press_and_wait("Создать локальный релиз");
        EXPECT_EQ(prompter_.questions.back().title, "Проверка пакета") << c.kind;
        EXPECT_TRUE(prompter_.questions.back().text.startsWith(c.summary)) << c.kind;
        EXPECT_EQ(prompter_.choosers.back().start, c.proposed);
        EXPECT_TRUE(fs::is_regular_file(target)) << c.kind;
    }
}

TEST_F(StudioPageTest, ProjectFoldersAreCreatedAndOpenedButALinkedOneIsRefused) {
    std::vector<fs::path> opened;
    // The opener records paths instead of opening them, so the tests can see which folder would
    // open.
    page_.set_opener([&](const fs::path& path) { opened.push_back(path); });
    QStringList entries;
    for (QAction* entry : page_.files_menu()->actions()) entries << entry->text();
    EXPECT_EQ(entries, QStringList({"mods", "config", "resourcepacks", "shaderpacks", "kubejs", "datapacks",
                                    "screenshots", "logs", "crash-reports", ".korva/backups"}));
    const auto choose = [&](const QString& folder) {
        // Looks up each action by its text's position in entries, which follows the menu order.
        page_.files_menu()->actions().at(entries.indexOf(folder))->trigger();
    };

    // The backups folder is created when first chosen, then handed to the opener.
    choose(".korva/backups");
    EXPECT_TRUE(fs::is_directory(home_ / ".korva" / "backups"));
    EXPECT_EQ(opened, std::vector<fs::path>{home_ / ".korva" / "backups"});

    fs::create_directories(dir_ / "elsewhere");
    // A kubejs folder that is a symlink to a place outside the project is refused. The opener is
    // not called and the output names the reason.
    fs::create_directory_symlink(dir_ / "elsewhere", home_ / "kubejs");
    choose("kubejs");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(output().contains("Symlink/junction/reparse point is not allowed")) << output().toStdString();

    // Before latest.log exists, only a message is shown; once the file is written, the same button
    // opens it.
    press("Открыть latest.log");
    EXPECT_EQ(output(), "latest.log ещё не создан.");
    write("logs/latest.log", "[main/INFO] ready");
    press("Открыть latest.log");
    EXPECT_EQ(opened.back(), home_ / "logs" / "latest.log");
}

TEST_F(StudioPageTest, ChosenPresentationFilesFillTheirFieldsAndAnUnfitOneFailsTheCheck) {
    const QString banner = QString::fromStdString(picture(dir_ / "art" / "banner.png", 1920, 1080));
    const QString notes = qt_path(dir_ / "art" / "notes.txt");
    korva::test::write_text(dir_ / "art" / "notes.txt", "not a picture");
    // The three choosers take these answers in order. The empty middle answer acts as a cancel,
    // which leaves the video field blank.
    prompter_.answers = {banner, {}, notes};
    page_.form().asset_buttons.at("banner")->click();
    page_.form().asset_buttons.at("video")->click();  // cancelled: the field stays
    page_.form().asset_buttons.at("icon")->click();
    ASSERT_EQ(prompter_.choosers.size(), 3u);
    for (const auto& chooser : prompter_.choosers) EXPECT_EQ(chooser.title, "Ресурс презентации");
    // Pictures and videos use different chooser filters; the icon chooser's filter is not checked
    // here.
    EXPECT_EQ(prompter_.choosers[0].filters, "Изображения (*.png *.jpg *.jpeg *.webp)");
    EXPECT_EQ(prompter_.choosers[1].filters, "Видео (*.mp4 *.webm)");
    EXPECT_EQ(page_.form().assets.at("banner")->text(), banner);
    EXPECT_EQ(page_.form().assets.at("video")->text(), "");
    EXPECT_TRUE(page_.dirty());

    // A text file chosen as the icon fails the check, while the real banner passes. The check
    // saves the form, so the banner path appears in the stored presentation.
    press_and_wait("Проверить");
    EXPECT_TRUE(output().contains("ERROR · Некорректный ресурс: icon")) << output().toStdString();
    EXPECT_FALSE(output().contains("ресурс: banner")) << output().toStdString();
    EXPECT_EQ(studio_.load(id_)["presentation"]["banner"], banner.toStdString());
}

TEST_F(StudioPageTest, TheOutputStaysInViewInA1366By768Window) {
    // What the window leaves its pages at that size.
    page_.resize(1366 - korva::ui::platform::WORLD_RAIL_WIDTH,
                 768 - korva::ui::platform::TITLE_BAR_HEIGHT - korva::ui::platform::STATUS_BAR_HEIGHT);
    page_.show();
    // Processing events lets the layout settle before any geometry is read.
    QCoreApplication::processEvents();
    for (QWidget* shown : {static_cast<QWidget*>(page_.action("Server ZIP")), static_cast<QWidget*>(page_.output())}) {
        // Maps each widget's origin into page coordinates; its whole rectangle must lie inside the
        // page.
        const QRect area(shown->mapTo(&page_, QPoint(0, 0)), shown->size());
        EXPECT_TRUE(page_.rect().contains(area)) << area.y() << "+" << area.height() << " in " << page_.height();
    }
}

}  // namespace
