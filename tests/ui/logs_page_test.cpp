// The platform window's logs and news pages: which file each log entry shows, reading only the
// end of a log of any size, off the window thread, and feed texts shown as written.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include "ui/platform/log_tail.h"
#include "ui/platform/logs_page.h"
#include "ui/platform/news_page.h"
#include "ui/qt_app.h"

namespace {

namespace fs = std::filesystem;
using korva::ui::platform::log_file;
using korva::ui::platform::log_tail_text;
using korva::ui::platform::LogsPage;

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

long peak_memory_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const QString MISSING = QString::fromUtf8("Лог пока не создан.");

}  // namespace

TEST(LogTail, EntriesNameTheirFilesAndCrashReportsTheLastByName) {
    QTemporaryDir dir;
    const fs::path game = dir.path().toStdString();
    EXPECT_EQ(log_file(game, 0), game / ".korva-launcher/logs/launcher-updater.log");
    EXPECT_EQ(log_file(game, 1), game / "logs/latest.log");
    EXPECT_EQ(log_file(game, 2), game / ".korva-launcher/logs/minecraft-launch.log");
    EXPECT_EQ(log_file(game, 3), std::nullopt);  // no crash-reports folder
    EXPECT_EQ(log_file({}, 1), std::nullopt);    // no world yet

    for (const char* name : {"crash-2026-01-02.txt", "crash-2026-03-01.txt", "crash-2026-02-09.txt"})
        write(game / "crash-reports" / name, name);
    write(game / "crash-reports" / "zzz.log", "not a report");
    fs::create_directories(game / "crash-reports" / "zzz.txt");  // a folder, not a report
    EXPECT_EQ(log_file(game, 3), game / "crash-reports/crash-2026-03-01.txt");
}

TEST(LogTail, MissingFoldersAndUndecodableBytes) {
    QTemporaryDir dir;
    const fs::path game = dir.path().toStdString();
    EXPECT_EQ(log_tail_text(std::nullopt), MISSING);
    EXPECT_EQ(log_tail_text(game / "logs/latest.log"), MISSING);
    fs::create_directories(game / "logs/latest.log");
    EXPECT_EQ(log_tail_text(game / "logs/latest.log"), MISSING);

    write(game / "cp1251.log", "ok \xcf\xf0\xe8\xe2\xe5\xf2 end\n");
    EXPECT_EQ(log_tail_text(game / "cp1251.log"),
              QString::fromUtf8("ok \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd end\n"));
}

TEST(LogTail, AHugeLogIsReadFromItsEndOnly) {
    QTemporaryDir dir;
    const fs::path log = fs::path(dir.path().toStdString()) / "latest.log";
    // 3 GiB, nearly all of it a hole, with 600,000 characters of text (two bytes each) at its end.
    std::string tail;
    for (int i = 0; i < 600'000; ++i) tail += "ж";
    tail += "КОНЕЦ";
    const std::uintmax_t size = 3ULL * 1024 * 1024 * 1024;
    {
        std::ofstream out(log, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size - tail.size()));
        out << tail;
    }
    ASSERT_EQ(fs::file_size(log), size);

    const long before = peak_memory_kib();
    const QString text = log_tail_text(log);
    EXPECT_LT(peak_memory_kib() - before, 64 * 1024) << "the whole log was read";
    ASSERT_EQ(text.size(), korva::ui::platform::MAX_LOG_CHARS);
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("жКОНЕЦ")));
    EXPECT_EQ(text.count(QChar(0x0436)), text.size() - 5);  // nothing from the hole, no broken character
}

TEST(LogTail, TheKeptEndNeverBeginsInsideACharacter) {
    QTemporaryDir dir;
    const fs::path log = fs::path(dir.path().toStdString()) / "a.log";
    const std::string burst = "\xf0\x9f\x92\xa5";  // one character that takes two UTF-16 units
    write(log, burst + burst + burst);
    // The last three units would begin with half a character; it is dropped.
    EXPECT_EQ(log_tail_text(log, 3), QString::fromStdString(burst));
}

TEST(LogsPage, ReadsOffTheWindowThreadAndFollowsTheChooser) {
    korva::test::qt_app();
    QTemporaryDir dir;
    const fs::path game = dir.path().toStdString();
    write(game / ".korva-launcher/logs/launcher-updater.log", "updater line\n");
    write(game / "crash-reports/crash-a.txt", "old crash");
    write(game / "crash-reports/crash-b.txt", "new crash");

    LogsPage page;
    EXPECT_EQ(page.viewer()->objectName(), "logViewer");
    EXPECT_TRUE(page.viewer()->isReadOnly());
    ASSERT_EQ(page.chooser()->count(), 4);
    page.set_instance(game);
    // The read is under way on its own thread; only the event loop brings its text in.
    EXPECT_TRUE(page.reading());
    EXPECT_EQ(page.viewer()->toPlainText(), "");
    ASSERT_TRUE(korva::test::spin_until([&] { return !page.reading(); }));
    EXPECT_EQ(page.viewer()->toPlainText(), "updater line\n");

    page.chooser()->setCurrentIndex(1);
    page.chooser()->setCurrentIndex(3);  // only the last choice is shown
    ASSERT_TRUE(korva::test::spin_until([&] { return !page.reading(); }));
    EXPECT_EQ(page.viewer()->toPlainText(), "new crash");

    int open_folder = 0;
    QObject::connect(&page, &LogsPage::open_folder_requested, [&] { ++open_folder; });
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8("Открыть папку")) button->click();
    EXPECT_EQ(open_folder, 1);
}

TEST(LogsPage, APageClosedMidReadDropsWhatItRead) {
    korva::test::qt_app();
    QTemporaryDir dir;
    write(fs::path(dir.path().toStdString()) / "logs/latest.log", "x");
    {
        LogsPage page;
        page.set_instance(dir.path().toStdString());
    }
    // The read finishes after the page is gone and delivers nowhere.
    korva::test::spin_until([] { return false; }, 300);
}

TEST(NewsPage, ShipsThreeCardsAndShowsFeedTextsAsWritten) {
    korva::test::qt_app();
    korva::ui::platform::NewsPage fixed;
    EXPECT_EQ(fixed.findChildren<QWidget*>("contentCard").size(), 3);
    EXPECT_EQ(fixed.findChildren<QLabel*>("cardTitle").at(1)->text(), "Season II");

    const QString title = "<a href=\"file:///etc\">Обновление</a>";
    korva::ui::platform::NewsPage feed({{"KORVA", title, "<img src=\"/tmp/x.png\"> текст"}});
    for (const QLabel* label : feed.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(feed.findChildren<QLabel*>("cardTitle").at(0)->text(), title);
}
