// The platform window's settings page: the lines it shows for a configuration, refreshing them,
// and the controls that report what the player changed.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <vector>

#include "core/json.h"
#include "ui/platform/platform_style.h"
#include "ui/platform/settings_lines.h"
#include "ui/platform/settings_page.h"
#include "ui/qt_app.h"

namespace {

using korva::core::Json;
using korva::core::parse_json;
using korva::ui::platform::SETTINGS_CATEGORIES;
using korva::ui::platform::SettingsPage;
using korva::ui::platform::SettingsPanel;

// The app-data folder passed to every settings call. The downloads panel shows it when
// install_root is empty, and the copy button must put exactly this text on the clipboard.
const char* const APP_DATA = "/home/p/.local/share/korva-launcher";

// The value part of a shown line ("name\nvalue").
QString value_of(const QLabel* line) {
    // section('\n', 1) keeps everything after the first newline, so "name\n6 ГБ" yields "6 ГБ". A
    // value with further newlines comes back whole, because only the first newline splits.
    return line->text().section('\n', 1);
}

// Searches all descendants of the page, not only direct children, for a button whose text matches
// exactly. It returns the first match in findChildren order, or null so that the caller can report
// a renamed button instead of crashing.
QPushButton* button_named(const QWidget& page, const char* text) {
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8(text)) return button;
    return nullptr;
}

}  // namespace

// Each case parses one configuration and checks one line of one panel. Memory in MB is shown in
// whole gigabytes rounded down: 6144 gives 6, 1000 gives 0, and a missing key gives 4. Width given
// as the string "1280" still fills the width, with the height shown as automatic. Only a JSON true
// counts as fullscreen, so the string "yes" reads as off. An unknown launcherAfterLaunch value
// such as "tray" is shown as written.
TEST(SettingsLines, ValuesFollowTheConfigurationAndItsDefaults) {
    struct Case {
        const char* config;
        SettingsPanel panel;
        std::size_t line;
        const char* value;
    };
    const Case cases[] = {
        {R"({"memory": 6144})", SettingsPanel::game, 0, "6 ГБ"},
        {R"({"memory": 1000})", SettingsPanel::game, 0, "0 ГБ"},
        {R"({})", SettingsPanel::game, 0, "4 ГБ"},
        {R"({"width": "1280"})", SettingsPanel::game, 1, "1280 × авто"},
        {R"({"fullscreen": true})", SettingsPanel::game, 2, "Включён"},
        {R"({"fullscreen": "yes"})", SettingsPanel::game, 2, "Выключен"},
        {R"({"jvm_args": ""})", SettingsPanel::game, 3, "По умолчанию"},
        {R"({})", SettingsPanel::general, 1, "Оставлять лаунчер открытым"},
        {R"({"launcherAfterLaunch": "minimize"})", SettingsPanel::general, 1, "Сворачивать после запуска"},
        {R"({"launcherAfterLaunch": "close"})", SettingsPanel::general, 1, "Закрывать после запуска"},
        {R"({"launcherAfterLaunch": "tray"})", SettingsPanel::general, 1, "tray"},
        {R"({"java_path": ""})", SettingsPanel::java, 1, "Автоматический выбор"},
        {R"({"java_path": "/opt/jdk/bin/java"})", SettingsPanel::java, 1, "/opt/jdk/bin/java"},
        {R"({"install_root": ""})", SettingsPanel::downloads, 0, APP_DATA},
        {R"({"install_root": "/srv/korva"})", SettingsPanel::downloads, 0, "/srv/korva"},
        {R"({"worldsFeedUrl": ""})", SettingsPanel::network, 0, "Встроенный каталог и локальный кэш"},
        {R"({})", SettingsPanel::about, 0, "Private Global Update"},
    };
    for (const Case& c : cases) {
        const Json config = parse_json(c.config);
        // The context holds the configuration, the Java description, the app-data folder and an
        // empty version. With an empty version, the about panel's first line falls back to the
        // product name, as the last case shows.
        const auto lines = korva::ui::platform::setting_lines(c.panel, {config, "Java 17 ✓", APP_DATA, ""});
        // The ASSERT stops the loop before lines[c.line] could be read past the end. The streamed
        // configuration names the failing case.
        ASSERT_GT(lines.size(), c.line) << c.config;
        EXPECT_EQ(lines[c.line].value, QString::fromUtf8(c.value)) << c.config;
    }
    const Json none = Json::object();
    // With a version given, the about panel has exactly five lines. The version comes first, the
    // running Qt's qVersion() third, and a line starting "C++ · " fourth.
    const auto about = korva::ui::platform::setting_lines(SettingsPanel::about, {none, "", APP_DATA, "2.4.0"});
    ASSERT_EQ(about.size(), 5u);
    EXPECT_EQ(about[0].value, "2.4.0");
    EXPECT_EQ(about[2].value, qVersion());
    EXPECT_TRUE(about[3].value.startsWith("C++ · ")) << about[3].value.toStdString();
    // The java panel's first line is the Java description from the context, passed through
    // unchanged.
    EXPECT_EQ(korva::ui::platform::setting_lines(SettingsPanel::java, {none, "Java 17 ✓", APP_DATA, ""})[0].value,
              QString::fromUtf8("Java 17 ✓"));
}

TEST(SettingsPage, TenPanelsWhoseLinesARefreshReplaces) {
    korva::test::qt_app();
    // The constructor takes the configuration, the Java description, the app-data folder and the
    // version, in that order.
    SettingsPage page(parse_json(R"({"memory": 6144})"), "Java 17 ✓", APP_DATA, "2.4.0");
    // There are ten categories and ten stacked panels, and list rows line up with stack indexes.
    // Selecting row 3 shows panel 3, and row 8 is the about entry.
    ASSERT_EQ(page.categories()->count(), 10);
    ASSERT_EQ(page.panels()->count(), 10);
    EXPECT_EQ(page.categories()->item(8)->text(), QString::fromUtf8("О программе"));
    EXPECT_EQ(page.panels()->currentIndex(), 0);
    page.categories()->setCurrentRow(3);
    EXPECT_EQ(page.panels()->currentIndex(), 3);

    // Markup in the configuration is shown as written.
    page.set_config(parse_json(R"({"memory": 8192, "java_path": "<b>x</b>"})"), "Java 21 ✓");
    // A second set_config must replace the lines of the first, not add to them. If the 8192 lines
    // stayed, the per-panel counts checked below would double.
    page.set_config(parse_json(R"({"memory": 2048, "java_path": "<b>x</b>"})"), "Java 21 ✓");
    // The expected lines are built from the same configuration and Java text the page last
    // received.
    const Json config = parse_json(R"({"memory": 2048, "java_path": "<b>x</b>"})");
    for (const auto& category : SETTINGS_CATEGORIES) {
        // Panels are looked up by the numeric value of category.panel, so the stack order must
        // follow the SettingsPanel enum.
        QWidget* panel = page.panels()->widget(static_cast<int>(category.panel));
        const auto expected = korva::ui::platform::setting_lines(category.panel, {config, "Java 21 ✓", APP_DATA, ""});
        // Lines are found by their object name "settingLine". The count found on the panel must
        // equal both setting_lines and what page.lines() holds.
        const auto shown = panel->findChildren<QLabel*>("settingLine");
        ASSERT_EQ(shown.size(), static_cast<qsizetype>(expected.size())) << category.name;
        ASSERT_EQ(page.lines(category.panel).size(), expected.size()) << category.name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const QLabel* line = page.lines(category.panel)[i];
            EXPECT_EQ(line->text(), expected[i].name + "\n" + expected[i].value);
            // Plain text format is what keeps the java_path "<b>x</b>" visible as literal tags,
            // checked just below.
            EXPECT_EQ(line->textFormat(), Qt::PlainText);
            // Right below the heading, the subtitle and their spacing.
            EXPECT_EQ(panel->layout()->indexOf(line), 3 + static_cast<int>(i)) << category.name;
        }
    }
    // 2048 MB divided by 1024 gives 2.
    EXPECT_EQ(value_of(page.lines(SettingsPanel::game)[0]), QString::fromUtf8("2 ГБ"));
    EXPECT_EQ(value_of(page.lines(SettingsPanel::java)[1]), "<b>x</b>");
    // set_config carries no version, so after the refresh the constructor's "2.4.0" no longer
    // appears on the about line.
    EXPECT_EQ(value_of(page.lines(SettingsPanel::about)[0]), "Private Global Update");  // no version given
    // Before any recalculation, the storage label holds only the prompt to press recalculate.
    EXPECT_EQ(page.storage()->text(), QString::fromUtf8("Нажмите «Пересчитать», чтобы получить актуальные размеры."));
    EXPECT_EQ(page.storage()->textFormat(), Qt::PlainText);
}

TEST(SettingsPage, ControlsReportWhatThePlayerChangedAndARefreshReportsNothing) {
    korva::test::qt_app();
    // The retention box starts at 20 even though the configuration says 50.
    SettingsPage page(parse_json(R"({"backupRetention": 50, "videoMuted": false})"), "Java", APP_DATA, "2.4.0");
    std::vector<Json> changes;
    // Each emission is stored, so changes.size() counts the reports and changes.back() is the
    // latest one.
    QObject::connect(&page, &SettingsPage::settings_changed, [&](const Json& values) { changes.push_back(values); });

    EXPECT_EQ(page.retention()->value(), 20);
    EXPECT_EQ(page.retention()->prefix(), QString::fromUtf8("Хранить копий: "));
    // QSpinBox clamps 0 to its minimum of 1. That single change sends one report containing only
    // backupRetention.
    page.retention()->setValue(0);  // below the range: the box keeps to it
    EXPECT_EQ(page.retention()->value(), 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), parse_json(R"({"backupRetention": 1})"));

    EXPECT_FALSE(page.creator_mode()->isChecked());
    EXPECT_TRUE(page.studio_button()->isHidden());
    // Checking creator mode shows the studio button at once and reports only creatorMode.
    page.creator_mode()->setChecked(true);
    EXPECT_FALSE(page.studio_button()->isHidden());
    EXPECT_EQ(changes.back(), parse_json(R"({"creatorMode": true})"));

    EXPECT_TRUE(page.video_backgrounds()->isChecked());
    EXPECT_FALSE(page.video_muted()->isChecked());
    EXPECT_FALSE(page.reduced_motion()->isChecked());
    // The video and motion boxes report together: toggling one sends the current values of all
    // three.
    page.reduced_motion()->setChecked(true);
    EXPECT_EQ(changes.back(), parse_json(R"({"videoMuted": false, "videoBackgrounds": true, "reducedMotion": true})"));

    // A refresh with other values moves the boxes without a report; the creator and retention
    // boxes keep what the player set.
    const std::size_t reported = changes.size();
    // set_config moves the video boxes without emitting settings_changed. The creator and
    // retention boxes keep what the player set, so retention stays 1 rather than 7.
    page.set_config(parse_json(R"({"videoMuted": true, "videoBackgrounds": false, "creatorMode": false,
                                   "backupRetention": 7})"),
                    "Java");
    EXPECT_EQ(changes.size(), reported);
    EXPECT_TRUE(page.video_muted()->isChecked());
    EXPECT_FALSE(page.video_backgrounds()->isChecked());
    EXPECT_FALSE(page.reduced_motion()->isChecked());
    EXPECT_TRUE(page.creator_mode()->isChecked());
    EXPECT_EQ(page.retention()->value(), 1);

    EXPECT_TRUE(page.tech_center_button()->isHidden());
    // The tech center button stays hidden until set_tech_center_visible(true) is called.
    page.set_tech_center_visible(true);
    EXPECT_FALSE(page.tech_center_button()->isHidden());

    int launch = 0, logs = 0, storage = 0, studio = 0, tech = 0;
    QObject::connect(&page, &SettingsPage::launch_settings_requested, [&] { ++launch; });
    QObject::connect(&page, &SettingsPage::logs_requested, [&] { ++logs; });
    QObject::connect(&page, &SettingsPage::storage_refresh_requested, [&] { ++storage; });
    QObject::connect(&page, &SettingsPage::studio_requested, [&] { ++studio; });
    QObject::connect(&page, &SettingsPage::tech_center_requested, [&] { ++tech; });
    // Seven buttons are pressed in turn. Both "Изменить параметры запуска" and "Изменить Java"
    // emit launch_settings_requested, which is why launch ends at 2. The last button copies the
    // app-data path.
    for (const char* text :
         {"Изменить параметры запуска", "Изменить Java", "Открыть просмотрщик логов", "Пересчитать использование",
          "Открыть Korva Studio", "Открыть KORVA Control Center", "Копировать путь данных"}) {
        QPushButton* button = button_named(page, text);
        // ADD_FAILURE records the missing button and lets the remaining buttons still be pressed.
        if (button == nullptr) {
            ADD_FAILURE() << text;
        } else {
            button->click();
        }
    }
    EXPECT_EQ(launch, 2);
    EXPECT_EQ(logs, 1);
    EXPECT_EQ(storage, 1);
    EXPECT_EQ(studio, 1);
    EXPECT_EQ(tech, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), APP_DATA);
}

TEST(SettingsPage, TheRetentionBoxIsDarkUnderThePlatformStyle) {
    korva::test::qt_app();
    SettingsPage page(Json::object(), "Java", APP_DATA, "2.4.0");
    // The whole platform style sheet is applied to the page. Selecting the advanced panel puts the
    // retention box on the visible panel, and sizing and showing the page give grab() a laid-out
    // widget to render.
    page.setStyleSheet(korva::ui::platform::platform_style_sheet());
    page.categories()->setCurrentRow(static_cast<int>(SettingsPanel::advanced));
    page.resize(1200, 800);
    page.show();
    // grab() renders only the spin box. The pixel 4 in from its left edge at mid-height lies
    // inside the field before any text, and a lightness under 60 (of 255) counts as dark.
    const QImage box = page.retention()->grab().toImage();
    // The platform's light text needs the dark field of the other inputs under it.
    EXPECT_LT(box.pixelColor(4, box.height() / 2).lightness(), 60);
}
