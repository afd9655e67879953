// The platform window's downloads page: its texts, the page through an install, a failure with
// its explanation and actions, and the details a player copies.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <climits>
#include <cstdint>
#include <string>

#include "ui/core/plain_text.h"
#include "ui/platform/download_texts.h"
#include "ui/platform/downloads_page.h"
#include "ui/platform/failure_details.h"
#include "ui/platform/transfer_speed.h"
#include "ui/qt_app.h"

namespace {

using korva::delivery::DownloadProgress;
using korva::ui::platform::DownloadsPage;

// One gibibyte, 1073741824 bytes. It is held in int64 because the totals below, such as 3.5 GiB,
// exceed a 32-bit int.
constexpr std::int64_t GIB = 1024LL * 1024 * 1024;

// Builds one progress report with the fixed current file "mods/create.jar". `seconds` becomes
// sampled_at, the clock the speed figure is measured on. A nullopt total stands for an unknown
// size.
DownloadProgress event(const std::string& phase, double seconds, std::int64_t done, std::optional<std::int64_t> total,
                       const std::string& world = "rivetholm", const std::string& operation = "op-1") {
    DownloadProgress progress;
    progress.operation_id = operation;
    progress.instance_id = world;
    progress.phase = phase;
    progress.current_file = "mods/create.jar";
    progress.bytes_done = done;
    progress.bytes_total = total;
    progress.sampled_at = seconds;
    return progress;
}

// The bar's fill as a fraction, whatever its scale.
double fill(const QProgressBar* bar) {
    // The cast comes first; otherwise the integer division would give 0 for any partial bar. This
    // is only called where a total is known, so the maximum is not zero.
    return static_cast<double>(bar->value()) / bar->maximum();
}

}  // namespace

TEST(DownloadTexts, SizesPercentagesPhasesFilesAndTimes) {
    using namespace korva::ui::platform;
    // Negative sizes read as zero, and 1023 still counts in bytes. 1536 / 1024 gives 1.5 KB. 1024
    // TiB stays as "1024.0 ТБ", so TB is the largest unit and there is no further step up.
    const std::pair<double, const char*> sizes[] = {
        {-5, "0.0 Б"},    {0, "0.0 Б"},          {1023, "1023.0 Б"},
        {1536, "1.5 КБ"}, {3.0 * GIB, "3.0 ГБ"}, {1024.0 * 1024 * GIB, "1024.0 ТБ"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(byte_form(bytes), QString::fromUtf8(text)) << bytes;

    struct Percent {
        std::int64_t done, total;
        int expected;
    };
    // 3 of 4 GiB gives 75. A negative done gives 0, a done above the total is capped at 100, and a
    // zero total gives 0. INT64_MAX is odd, so INT64_MAX / 2 over INT64_MAX is just under a half
    // and gives 49. Likewise 99/100 gives 99: the percentage is rounded down, and huge counts do
    // not overflow.
    const Percent percents[] = {
        {3 * GIB, 4 * GIB, 75}, {-1, 100, 0}, {150, 100, 100}, {5, 0, 0}, {INT64_MAX / 2, INT64_MAX, 49}, {99, 100, 99},
    };
    for (const Percent& p : percents) EXPECT_EQ(whole_percent(p.done, p.total), p.expected) << p.done << "/" << p.total;

    // The labels ignore case ("DOWNLOAD"), and "download" and "downloading" share one label. An
    // unknown phase is shown with its underscore turned into a space and each word capitalised.
    const std::pair<const char*, const char*> phases[] = {
        {"preparing", "Подготовка"},
        {"DOWNLOAD", "Загрузка"},
        {"downloading", "Загрузка"},
        {"verifying", "Проверка"},
        {"applying", "Применение"},
        {"finalizing", "Завершение"},
        {"ready", "Готово"},
        {"checking", "Проверка обновлений"},
        {"rolling_back", "Rolling Back"},
    };
    for (const auto& [phase, label] : phases) EXPECT_EQ(phase_label(phase), QString::fromUtf8(label)) << phase;

    // 69 characters are shown whole. At 70 characters, the last 68 are kept behind an ellipsis, so
    // the shown text is again 69 long and the end of the path survives.
    EXPECT_EQ(shown_file(QString(69, 'a')), QString(69, 'a'));
    EXPECT_EQ(shown_file("b" + QString(69, 'a')), QString::fromUtf8("…") + QString(68, 'a'));
    // 125 seconds is 2 minutes 5, printed with padded seconds. Negative times read as 0:00.
    EXPECT_EQ(time_left(125), "2:05");
    EXPECT_EQ(time_left(-3), "0:00");
}

TEST(TransferSpeed, MovingFigureOverTheLastEightSamplesAndZeroWhenTimeOrBytesGoBack) {
    korva::ui::platform::TransferSpeed speed;
    EXPECT_EQ(speed.add("a", 10, 0), 0);       // one sample
    EXPECT_EQ(speed.add("a", 10, 500), 0);     // the clock did not advance
    // 500 equals (1000 − 0) / (12 − 10), measured from the first sample at t=10.
    EXPECT_EQ(speed.add("a", 12, 1000), 500);  // 1000 bytes in 2 s
    EXPECT_EQ(speed.add("b", 11, 100), 0);     // each operation on its own
    // Adds t=13…20 with 1100…1800 bytes, 100 bytes a second. After these, the window holds 8
    // samples.
    for (int s = 13; s <= 20; ++s) speed.add("a", s, 1000 + (s - 12) * 100);
    EXPECT_EQ(speed.samples("a"), 8u);
    // At t=14 the count was 1200, so (1900 − 1200) / (21 − 14) = 700 / 7 = 100.
    EXPECT_DOUBLE_EQ(speed.add("a", 21, 1900), 100);  // only 14 … 21 are kept
    EXPECT_EQ(speed.add("a", 22, 0), 0);              // a file started over
}

TEST(DownloadsPage, FollowsAnInstallPastTwoGibibytesAndReturnsToEmpty) {
    korva::test::qt_app();
    DownloadsPage page;
    const auto& ui = page.parts();
    // A new page starts on the empty state.
    EXPECT_EQ(ui.states->currentWidget(), ui.empty);

    // With an unknown total, the detail joins the phase label and the file. The tooltip holds the
    // full file, and the telemetry shows only the phase.
    page.update_event(event("preparing", 0, 0, std::nullopt), "Rivetholm");
    EXPECT_EQ(ui.states->currentWidget(), ui.active);
    EXPECT_EQ(ui.world->text(), "Rivetholm");
    EXPECT_EQ(ui.detail->text(), QString::fromUtf8("Подготовка · mods/create.jar"));
    EXPECT_EQ(ui.detail->toolTip(), "mods/create.jar");
    EXPECT_EQ(ui.telemetry->text(), QString::fromUtf8("Подготовка"));

    // 3.5 GiB to fetch, 10 MiB a second: past what a bar's int holds.
    const std::int64_t total = 3 * GIB + GIB / 2;
    const std::int64_t mib = 1024 * 1024;
    // 3 of 3.5 GiB is 85.7%, shown as 85%. The byte counts exceed INT_MAX, so the bar works on a
    // scaled range, yet its fill still equals 3 / 3.5 = 6/7. A single sample gives no speed yet.
    page.update_event(event("downloading", 100, 3 * GIB, total));
    EXPECT_EQ(ui.bytes->text(), QString::fromUtf8("3.0 ГБ / 3.5 ГБ"));
    EXPECT_EQ(ui.percent->text(), "85%");
    EXPECT_LE(ui.bar->maximum(), INT_MAX);
    EXPECT_NEAR(fill(ui.bar), 6.0 / 7, 1e-6);
    EXPECT_EQ(ui.telemetry->text(), QString::fromUtf8("Расчёт времени…"));
    EXPECT_EQ(page.current_speed(), 0);

    // 10 MiB arrived in the one second since the last sample. With only two samples the line shows
    // the unknown-size text rather than a time left, even though the total is known.
    page.update_event(event("downloading", 101, 3 * GIB + 10 * mib, total));
    EXPECT_EQ(page.current_speed(), 10 * mib);
    EXPECT_EQ(ui.telemetry->text(), QString::fromUtf8("10.0 МБ/с · общий размер неизвестен"));  // two samples

    page.update_event(event("downloading", 102, 3 * GIB + 20 * mib, total));
    // (512 − 20) MiB left at 10 MiB/s: 49.2 s, rounded down.
    EXPECT_EQ(ui.telemetry->text(), QString::fromUtf8("10.0 МБ/с · осталось ~0:49"));

    // Verifying resets the speed to 0 and replaces the telemetry with a no-network message. It
    // also fills the bar, because done equals total.
    page.update_event(event("verifying", 103, total, total));
    EXPECT_EQ(page.current_speed(), 0);
    EXPECT_EQ(ui.telemetry->text(), QString::fromUtf8("Проверка без использования сети"));
    EXPECT_EQ(ui.percent->text(), "100%");
    EXPECT_EQ(ui.bar->value(), ui.bar->maximum());

    // An empty world with zero counts returns the page to the empty state.
    page.update_progress("", 0, 0);
    EXPECT_EQ(ui.states->currentWidget(), ui.empty);
}

TEST(DownloadsPage, UnknownTotalShowsABusyBarAndTheSpeedWithoutTimeLeft) {
    korva::test::qt_app();
    DownloadsPage page;
    const auto& ui = page.parts();
    // The speed is measured from the first sample: (5096 − 1000) / (3 − 1) = 2048 bytes a second,
    // which is 2.0 KB/s.
    page.update_event(event("download", 1, 1000, std::nullopt));
    page.update_event(event("download", 2, 3048, std::nullopt));
    page.update_event(event("download", 3, 5096, std::nullopt));
    EXPECT_EQ(ui.bar->minimum(), 0);
    // A range of 0…0 turns a QProgressBar into a busy indicator. The bytes line shows only the
    // done count: 5096 bytes gives 5.0 KB.
    EXPECT_EQ(ui.bar->maximum(), 0);
    EXPECT_EQ(ui.percent->text(), QString::fromUtf8("—"));
    EXPECT_EQ(ui.bytes->text(), QString::fromUtf8("5.0 КБ"));
    EXPECT_EQ(ui.telemetry->text(), QString::fromUtf8("2.0 КБ/с · общий размер неизвестен"));
}

TEST(DownloadsPage, PlainProgressScalesLargeCountsAndNamesTheDefaults) {
    korva::test::qt_app();
    DownloadsPage page;
    const auto& ui = page.parts();
    // An empty world name falls back to "KORVA", and the detail falls back to a default. 3 of 4
    // GiB gives 75% and a fill of 0.75.
    page.update_progress("", 3 * GIB, 4 * GIB);
    EXPECT_EQ(ui.world->text(), "KORVA");
    EXPECT_EQ(ui.detail->text(), QString::fromUtf8("Загрузка файлов…"));
    EXPECT_EQ(ui.percent->text(), "75%");
    EXPECT_EQ(ui.bytes->text(), QString::fromUtf8("3.0 ГБ / 4.0 ГБ"));
    EXPECT_NEAR(fill(ui.bar), 0.75, 1e-6);

    // The fourth argument replaces the default detail. 5 done of 4 is capped at 100%.
    page.update_progress("Rivetholm", 5, 4, "Установка сборки");
    EXPECT_EQ(ui.detail->text(), QString::fromUtf8("Установка сборки"));
    EXPECT_EQ(ui.percent->text(), "100%");
}

TEST(DownloadsPage, FailureIsClassifiedAndTheRawReasonKeptOnlyAsTheTooltip) {
    korva::test::qt_app();
    struct Case {
        const char* reason;
        const char* title;
        const char* advice;
    };
    // The first reason names both a hash mismatch and low disk, and it is classed as a checksum
    // failure, so that check wins. "DISK" in capitals still matches. Russian wordings are
    // recognised as well, and anything unmatched, such as HTTP 503, is a download failure. The raw
    // reason survives only as the tooltip.
    const Case cases[] = {
        {"SHA-256 mismatch; also low disk", "Проверка файла не пройдена",
         "Korva не будет использовать повреждённый файл."},
        {"Файл повреждён", "Проверка файла не пройдена", "Korva не будет использовать повреждённый файл."},
        {"No space left on DISK", "Недостаточно места", "Освободите место в папке установки и повторите попытку."},
        {"Недостаточно места на диске", "Недостаточно места",
         "Освободите место в папке установки и повторите попытку."},
        {"HTTP 503", "Не удалось загрузить файл", "Проверьте подключение к интернету и повторите попытку."},
    };
    for (const Case& c : cases) {
        DownloadsPage page;
        page.update_event(event("downloading", 1, 10, 20));
        page.show_failure(QString::fromUtf8(c.reason));
        const auto& ui = page.parts();
        EXPECT_EQ(ui.states->currentWidget(), ui.failure);
        EXPECT_EQ(ui.failure_title->text(), QString::fromUtf8(c.title)) << c.reason;
        EXPECT_EQ(ui.failure_reason->text(), QString::fromUtf8(c.advice)) << c.reason;
        EXPECT_EQ(ui.failure_reason->toolTip(), QString::fromUtf8(c.reason));
        // The failure view takes the file from the last event before the failure.
        EXPECT_EQ(ui.failure_file->text(), "mods/create.jar");
    }
}

TEST(DownloadsPage, RetryAsksForTheFailedOperationsWorldNotAnEarlierOnes) {
    korva::test::qt_app();
    DownloadsPage page;
    QStringList retries;
    int logs = 0;
    QObject::connect(&page, &DownloadsPage::retry_requested, [&](const QString& world) { retries << world; });
    QObject::connect(&page, &DownloadsPage::logs_requested, [&] { ++logs; });

    // Nothing known: the retry carries no world, which the window ignores.
    page.show_failure("HTTP 503");
    page.parts().retry->click();
    EXPECT_EQ(retries, QStringList{""});

    // A repair of Rivetholm ran earlier; the launch of Korvaheim then fails before any event.
    page.update_event(event("downloading", 1, 10, 20, "rivetholm", "repair-1"));
    // The earlier repair of rivetholm is closed by the empty progress call. The failure then names
    // korvaheim directly.
    page.update_progress("", 0, 0);
    page.show_failure("HTTP 503", "korvaheim");
    // Events that arrive after the failure do not move it either.
    page.update_event(event("downloading", 2, 15, 20, "rivetholm", "repair-2"));
    page.parts().retry->click();
    EXPECT_EQ(retries, (QStringList{"", "korvaheim"}));
    // No event came from korvaheim, so the file, operation ID and phase are all blank or use the
    // not-determined text.
    EXPECT_EQ(page.parts().failure_file->text(), QString::fromUtf8("Текущий файл не определён"));
    EXPECT_TRUE(page.failure_details().startsWith("operation ID: \nworld: korvaheim\nphase: \n"))
        << page.failure_details().toStdString();

    // The failing operation's own event speaks for it.
    page.update_event(event("applying", 3, 20, 20, "korvaheim", "launch-2"));
    page.show_failure("HTTP 503", "korvaheim");
    EXPECT_EQ(page.parts().failure_file->text(), "mods/create.jar");
    EXPECT_TRUE(page.failure_details().startsWith("operation ID: launch-2\n"));

    page.parts().open_log->click();
    EXPECT_EQ(logs, 1);
}

TEST(FailureDetails, CredentialsAndLocalPathsAreHidden) {
    using korva::ui::platform::cleaned_reason;
    const std::string hex(64, 'a');
    // Credential keys are matched without regard to case. A colon is rewritten as "=", and a
    // quoted value is hidden whole. Authorization and Cookie values are hidden to the end of the
    // line, and "Bearer" goes with its token. A run of 64 hex digits is hidden, but 63 are kept.
    // Windows, UNC, Unix and home paths are hidden from their start to the end of the line,
    // including a closing quote. URLs, sizes and words such as "and/or" are left as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"bad token=abc123 here", "bad token=[скрыто] here"},
        {"Access_Token: \"a b c\" end", "Access_Token=[скрыто] end"},
        {"x-api-key:   k1 next", "x-api-key=[скрыто] next"},
        {"Secret=s password=p4ss passwd: q", "Secret=[скрыто] password=[скрыто] passwd=[скрыто]"},
        {"Authorization: Bearer eyJhbGciOi.x.y\nnext line", "Authorization=[скрыто]\nnext line"},
        {"Cookie: a=1; b=2", "Cookie=[скрыто]"},
        {"token: Bearer abc rest", "token=[скрыто] rest"},
        {"sent bearer eyJabc to host", "sent bearer [скрыто] to host"},
        {"ticket " + hex + " refused", "ticket [скрыто] refused"},
        {"sha " + std::string(63, 'b') + " kept", "sha " + std::string(63, 'b') + " kept"},
        {"cannot write C:\\Users\\Иван\\AppData\\x.jar: denied\nnext", "cannot write [локальный путь скрыт]\nnext"},
        {"cannot write D:/games/x.jar", "cannot write [локальный путь скрыт]"},
        {"share \\\\nas\\games\\x.jar", "share [локальный путь скрыт]"},
        {"cannot open /home/ivan/.local/share/korva/x.jar: No space", "cannot open [локальный путь скрыт]"},
        {"see ~/korva/logs/a.log", "see [локальный путь скрыт]"},
        {"'/var/tmp/a b/c' missing", "'[локальный путь скрыт]"},
        {"GET https://cdn.korva.example/packs/a.zip failed: 1.0 ГБ / 2.0 ГБ and/or",
         "GET https://cdn.korva.example/packs/a.zip failed: 1.0 ГБ / 2.0 ГБ and/or"},
    };
    for (const auto& [reason, expected] : cases)
        EXPECT_EQ(cleaned_reason(QString::fromStdString(reason)).toStdString(), expected) << reason;
}

TEST(DownloadsPage, CopiedDetailsNameTheOperationAndHideSecrets) {
    korva::test::qt_app();
    DownloadsPage page;
    // The second argument is the world's display name, and the copied details use it rather than
    // the id.
    page.update_event(event("downloading", 1, 10, 20, "rivetholm", "op-7"), "Rivetholm");
    const QString reason = "Хэш не совпал: token=abc, файл C:\\Games\\Korva\\mods\\a.jar";
    page.show_failure(reason);
    page.parts().copy->click();
    // The comma after token=abc is hidden together with the value. The copied text is cleaned,
    // while the tooltip checked next keeps the raw reason.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromUtf8("operation ID: op-7\nworld: Rivetholm\nphase: downloading\n"
                                "error: Хэш не совпал: token=[скрыто] файл [локальный путь скрыт]"));
    EXPECT_EQ(page.parts().failure_reason->toolTip(), reason);
}

TEST(DownloadsPage, OutsideTextsAreShownAsWrittenNeverAsMarkup) {
    korva::test::qt_app();
    DownloadsPage page;
    const QString world = "<b>Мир</b><img src=\"/etc/passwd\">";
    page.update_progress(world, 1, 2);
    for (const QLabel* label : page.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The world text keeps its tags as literal characters.
    EXPECT_EQ(page.parts().world->text(), world);

    DownloadProgress progress = event("downloading", 1, 1, 2);
    progress.current_file = "mods/<i>a</i>.jar";
    page.update_event(progress);
    page.show_failure("<a href='x'>HTTP</a> 503");
    // A tooltip that looks like markup is escaped inside a rich-text frame, so it reads as written.
    for (const QString& tip : {page.parts().detail->toolTip(), page.parts().failure_reason->toolTip()}) {
        EXPECT_FALSE(tip.contains("<i>") || tip.contains("<a ")) << tip.toStdString();
        EXPECT_TRUE(tip.contains("&lt;")) << tip.toStdString();
    }
    // Plain text with nothing to escape comes back unchanged.
    EXPECT_EQ(korva::ui::plain_tooltip("HTTP 503"), "HTTP 503");
}
