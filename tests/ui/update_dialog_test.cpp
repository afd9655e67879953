// The offer of a signed release offscreen, over scripted downloads: the offer's text, a download
// with its progress, skipping refused while it runs, a failure and the retry, the hand-over, and
// the page-only offer of a build that cannot replace itself.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <future>
#include <stdexcept>
#include <thread>

#include "ui/core/startup_splash.h"
#include "ui/core/update_dialog.h"
#include "ui/qt_app.h"

namespace korva::ui {
namespace {

namespace fs = std::filesystem;
using korva::test::spin_until;

// The test sizes below are whole mebibytes, so the product is 64-bit to hold values such as 120
// MiB.
constexpr std::int64_t MIB = 1024 * 1024;

// The smallest release the dialog needs: version 1.2.0, the given notes and an empty envelope.
selfupdate::LauncherRelease release(const std::string& notes) {
    selfupdate::LauncherRelease offered;
    offered.version = "1.2.0";
    offered.notes = notes;
    offered.envelope = core::Json::object();
    return offered;
}

// Scripts the dialog's actions and records what it asks of them, so each test can steer a download
// and inspect the hand-over.
class UpdateDialogTest : public ::testing::Test {
protected:
    UpdateDialogTest() {
        korva::test::qt_app();
        actions.can_hand_over = true;
        // It reports 30 of 120 MiB and then blocks on the gate until the test opens it. After that
        // it throws download_error if one is set, or else returns a fixed file path.
        actions.download = [this](const selfupdate::LauncherRelease&,
                                  const std::function<void(std::int64_t, std::int64_t)>& progress) {
            progress(30 * MIB, 120 * MIB);  // past 21 MiB, × 100 no longer fits 32 bits
            gate.wait();
            if (!download_error.empty()) throw std::runtime_error(download_error);
            return fs::path("/updates/release-x/KORVA-Launcher-1.2.0.exe");
        };
        // It records the file and the calling thread so the test can check the hand-over ran off
        // the window thread. A non-empty handover_error makes it throw.
        actions.install_after_exit = [this](const fs::path& file) {
            installed = file;
            install_thread = std::this_thread::get_id();
            if (!handover_error.empty()) throw std::runtime_error(handover_error);
        };
        actions.quit = [this] { quit = true; };
        actions.open_download_page = [this] { page_opened = true; };
    }

    std::promise<void> release_download;
    // The future is shared so every download call waits on the same gate. Once set_value has run,
    // every later wait returns at once, which is why the retry does not block.
    std::shared_future<void> gate = release_download.get_future().share();
    std::string download_error;
    std::string handover_error;
    fs::path installed;
    std::thread::id install_thread;
    bool quit = false;
    bool page_opened = false;
    UpdateActions actions;
};

TEST_F(UpdateDialogTest, DownloadsWithProgressRefusesToCloseMeanwhileAndRetriesAfterAFailure) {
    // The notes carry tag-like text that the status must show as written.
    UpdateDialog dialog(nullptr, release("Новые миры.\n<b>не разметка</b>"), actions);
    EXPECT_EQ(dialog.windowTitle(), "Обновление KORVA");
    EXPECT_EQ(dialog.status()->text(), "Доступна версия 1.2.0\nНовые миры.\n<b>не разметка</b>");
    EXPECT_EQ(dialog.status()->textFormat(), Qt::PlainText);
    dialog.show();

    // It is set before the click, so the first attempt fails once the gate opens.
    download_error = "Контрольная сумма обновления не совпала";
    dialog.download_button()->click();
    EXPECT_TRUE(dialog.busy());
    EXPECT_EQ(dialog.status()->text(), "Загрузка обновления…");
    EXPECT_FALSE(dialog.download_button()->isEnabled());
    EXPECT_FALSE(dialog.skip_button()->isEnabled());
    // 30 MiB of 120 MiB is 25 percent, the value the bar must reach while the download is still
    // blocked.
    ASSERT_TRUE(spin_until([&] { return dialog.progress_bar()->value() == 25; }));
    dialog.reject();  // Escape and closing while it runs
    EXPECT_TRUE(dialog.isVisible());

    release_download.set_value();
    ASSERT_TRUE(spin_until([&] { return !dialog.busy(); }));
    // A failure shows the exception's message after the error prefix, turns the download button
    // into a retry and enables both buttons again.
    EXPECT_EQ(dialog.status()->text(), "Ошибка обновления: Контрольная сумма обновления не совпала");
    EXPECT_EQ(dialog.download_button()->text(), "Повторить");
    EXPECT_TRUE(dialog.download_button()->isEnabled());
    EXPECT_TRUE(dialog.skip_button()->isEnabled());

    // The retry succeeds, and the hand-over ends the application.
    download_error.clear();
    dialog.download_button()->click();
    // The gate is already open and the error cleared, so the retry downloads at once and goes on
    // to install and quit.
    ASSERT_TRUE(spin_until([&] { return quit; }));
    EXPECT_EQ(installed, fs::path("/updates/release-x/KORVA-Launcher-1.2.0.exe"));
    EXPECT_NE(install_thread, std::this_thread::get_id());  // the durable copy never blocks the window
    // A hand-over that succeeds closes the dialog as accepted.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(UpdateDialogTest, AFailedHandOverStaysOpenAndSkippingCloses) {
    UpdateDialog dialog(nullptr, release(""), actions);
    // Empty notes still leave the newline after the version line.
    EXPECT_EQ(dialog.status()->text(), "Доступна версия 1.2.0\n");
    dialog.show();
    // The gate opens before start(), so this download returns without waiting and the failure
    // comes from the hand-over alone.
    release_download.set_value();
    handover_error = "Автоустановка отключена вне собранного Windows EXE";
    dialog.start();
    ASSERT_TRUE(spin_until([&] { return !dialog.busy(); }));
    // A hand-over failure is reported like a download failure and does not quit.
    EXPECT_EQ(dialog.status()->text(), "Ошибка обновления: Автоустановка отключена вне собранного Windows EXE");
    EXPECT_FALSE(quit);
    EXPECT_TRUE(dialog.isVisible());
    // Skipping closes the dialog as rejected.
    dialog.skip_button()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(UpdateDialogTest, WithoutAHandOverOnlyThePageIsOffered) {
    actions.can_hand_over = false;
    bool downloaded = false;
    // This download only records that it ran, so the test can show it never does.
    actions.download = [&](const selfupdate::LauncherRelease&, const std::function<void(std::int64_t, std::int64_t)>&) {
        downloaded = true;
        return fs::path();
    };
    UpdateDialog dialog(nullptr, release("Заметки"), actions);
    dialog.show();
    // Without a hand-over, a manual-install line follows the notes.
    EXPECT_EQ(dialog.status()->text(), "Доступна версия 1.2.0\nЗаметки\nУстановка выполняется вручную.");
    EXPECT_EQ(dialog.download_button()->text(), "Открыть страницу загрузки");
    dialog.start();
    // start() begins no work in this mode.
    EXPECT_FALSE(dialog.busy());
    // The button opens the download page and closes the dialog as rejected.
    dialog.download_button()->click();
    EXPECT_TRUE(page_opened);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The event loop keeps spinning until the timeout, giving any stray background download time
    // to run before the check.
    spin_until([] { return false; }, 200);
    EXPECT_FALSE(downloaded);
}

TEST(StartupSplash, ShowsTheStepWithTheWholePercentageWhenThereIsATotal) {
    EXPECT_EQ(splash_message("Проверка новой версии…", 0, 0), "KORVA\n\nПроверка новой версии…");
    // 2 of 3 is 66.7 percent, shown as the whole number 66.
    EXPECT_EQ(splash_message("Лаунчер обновлён", 2, 3), "KORVA\n\nЛаунчер обновлён  66%");
}

}  // namespace
}  // namespace korva::ui
