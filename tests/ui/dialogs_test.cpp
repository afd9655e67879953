// The core window's dialogs: sign-in, launch settings with its path checks against a real JVM,
// and the optional mods list.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/config.h"
#include "support/fake_java.h"
#include "support/temp_dir.h"
#include "ui/core/login_dialog.h"
#include "ui/core/optional_mods_dialog.h"
#include "ui/core/prompter.h"
#include "ui/core/settings_dialog.h"
#include "ui/qt_app.h"
#include "ui/scripted_prompter.h"

namespace fs = std::filesystem;
using korva::core::Json;
using korva::test::ScriptedPrompter;
using korva::test::TempDir;
using korva::ui::LoginDialog;
using korva::ui::MessageKind;
using korva::ui::OptionalModsDialog;
using korva::ui::SettingsDialog;

namespace {

QString qs(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The real Java 17 of this machine, resolved past the alternatives links.
fs::path real_java() {
    return fs::canonical("/usr/bin/java");
}

}  // namespace

TEST(LoginDialog, TrimsTheIdentifierKeepsThePasswordAndConfirmsOnEnterInThePassword) {
    korva::test::qt_app();
    LoginDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Вход в KORVA");
    EXPECT_EQ(dialog.objectName(), "settingsDialog");
    EXPECT_EQ(dialog.password_field()->echoMode(), QLineEdit::Password);

    dialog.identifier_field()->setText("  Steve@example.org \t");
    dialog.password_field()->setText(" secret  ");
    EXPECT_EQ(dialog.credentials(), std::make_pair(QString("Steve@example.org"), QString(" secret  ")));

    QKeyEvent enter_in_identifier(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.identifier_field(), &enter_in_identifier);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    QKeyEvent enter_in_password(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.password_field(), &enter_in_password);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SettingsDialog, StartsFromTheConfigurationAndAnswersExactlyTheLaunchKeysAsTyped) {
    korva::test::qt_app();
    ScriptedPrompter prompter;
    {
        SettingsDialog dialog(nullptr, Json::object(), prompter);
        Json values = dialog.values();
        EXPECT_EQ(values, Json::parse(R"({"java_path": "", "install_root": "", "memory": 4096, "width": "авто",
            "height": "авто", "fullscreen": false, "auto_join": true, "jvm_args": ""})"));
        EXPECT_EQ(dialog.memory_badge()->text(), "4096 МБ");
        EXPECT_EQ(dialog.storage_field()->placeholderText(), qs(korva::app::app_data_dir()));
    }

    Json config = {
        {"memory", 8192},     {"width", 1920},         {"height", "1080"},           {"fullscreen", true},
        {"auto_join", false}, {"jvm_args", "-Xss2m "}, {"java_path", " /opt/java "}, {"install_root", "  /srv/korva "},
        {"username", "Steve"}};
    SettingsDialog dialog(nullptr, config, prompter);
    dialog.memory_slider()->setValue(10240);
    EXPECT_EQ(dialog.memory_badge()->text(), "10240 МБ");
    EXPECT_EQ(dialog.values(), Json::parse(R"({"java_path": "/opt/java", "install_root": "/srv/korva",
        "memory": 10240, "width": "1920", "height": "1080", "fullscreen": true, "auto_join": false,
        "jvm_args": "-Xss2m "})"));
}

// One row per confirm outcome: the Java and folder typed, then the box shown (none when the
// dialog closes) and the Java field afterwards.
struct ConfirmCase {
    const char* name;
    std::function<QString(const TempDir&)> java;
    std::function<QString(const TempDir&)> folder;
    QString title;
    QString text;
    std::function<QString(const TempDir&)> java_after;
};

TEST(SettingsDialog, ConfirmChecksTheJavaAndTheFolderInOrderAndKeepsTheFieldsOnRefusal) {
    korva::test::qt_app();
    TempDir dir;
    fs::create_directories(dir / "jdk" / "bin");
    fs::create_symlink(real_java(), dir / "jdk" / "bin" / "java.exe");
    korva::test::write_text(dir / "jdk" / "bin" / "javaw.exe", "");
    korva::test::write_fake_java(dir / "x86" / "java", "17.0.2", "x86");
    korva::test::write_text(dir / "plain-file", "not a folder");

    auto none = [](const TempDir&) { return QString(); };
    auto store = [](const TempDir& d) { return qs(d / "store"); };
    const ConfirmCase cases[] = {
        {"a javaw.exe stands for the java.exe beside it",
         [](const TempDir& d) { return qs(d / "jdk" / "bin" / "javaw.exe") + "  "; },
         store,
         {},
         {},
         [](const TempDir& d) { return qs(d / "jdk" / "bin" / "java.exe"); }},
        {"the real Java 17 passes",
         [](const TempDir&) { return qs(real_java()); },
         store,
         {},
         {},
         [](const TempDir&) { return qs(real_java()); }},
        {"an empty Java is not run", none, store, {}, {}, none},
        {"a relative Java", [](const TempDir&) { return QString("jdk/bin/java"); }, store, "Java",
         "Выберите существующий исполняемый файл Java по полному пути.",
         [](const TempDir&) { return QString("jdk/bin/java"); }},
        {"a missing Java", [](const TempDir& d) { return qs(d / "nowhere" / "java"); }, store, "Java",
         "Выберите существующий исполняемый файл Java по полному пути.",
         [](const TempDir& d) { return qs(d / "nowhere" / "java"); }},
        {"a folder that is a file", none, [](const TempDir& d) { return qs(d / "plain-file"); }, "Папка сборок",
         "Укажите полный путь к папке, а не к файлу.", none},
        {"a relative folder", none, [](const TempDir&) { return QString("games/korva"); }, "Папка сборок",
         "Укажите полный путь к папке, а не к файлу.", none},
        {"a 32-bit Java is refused by its check", [](const TempDir& d) { return qs(d / "x86" / "java"); }, store,
         "Настройки путей", "Нужна 64-битная Java для игровых сборок KORVA.",
         [](const TempDir& d) { return qs(d / "x86" / "java"); }},
    };
    for (const ConfirmCase& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir / "store");
        ScriptedPrompter prompter;
        SettingsDialog dialog(nullptr, Json::object(), prompter);
        dialog.java_field()->setText(row.java(dir));
        dialog.storage_field()->setText(row.folder(dir));
        dialog.width_field()->setText("1280");
        dialog.accept();

        EXPECT_EQ(dialog.java_field()->text(), row.java_after(dir));
        EXPECT_EQ(dialog.storage_field()->text(), row.folder(dir));
        EXPECT_EQ(dialog.width_field()->text(), "1280");
        if (row.title.isEmpty()) {
            EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(fs::is_directory(dir / "store" / "instances"));
            EXPECT_TRUE(fs::is_directory(dir / "store" / "user-instances"));
        } else {
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(prompter.messages[0].kind, MessageKind::warning);
            EXPECT_EQ(prompter.messages[0].title, row.title);
            EXPECT_EQ(prompter.messages[0].text, row.text);
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST(SettingsDialog, AnEmptyFolderPreparesTheAppDataDirectory) {
    korva::test::qt_app();
    ScriptedPrompter prompter;
    SettingsDialog dialog(nullptr, Json::object(), prompter);
    dialog.accept();
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(fs::is_directory(korva::app::app_data_dir() / "instances"));
    EXPECT_TRUE(fs::is_directory(korva::app::app_data_dir() / "user-instances"));
    EXPECT_EQ(dialog.values()["install_root"], "");
}

TEST(SettingsDialog, BrowseButtonsAskThroughThePrompterAndKeepTheFieldOnCancel) {
    korva::test::qt_app();
    ScriptedPrompter prompter;
    prompter.answers = {"/opt/jdk/bin/java", "", "/srv/games"};
    SettingsDialog dialog(nullptr, Json{{"java_path", "/usr/bin/java"}}, prompter);

    dialog.java_browse_button()->click();
    EXPECT_EQ(dialog.java_field()->text(), "/opt/jdk/bin/java");
    dialog.storage_browse_button()->click();  // cancelled
    EXPECT_EQ(dialog.storage_field()->text(), "");
    dialog.storage_field()->setText("/srv/old");
    dialog.storage_browse_button()->click();
    EXPECT_EQ(dialog.storage_field()->text(), "/srv/games");

    ASSERT_EQ(prompter.choosers.size(), 3u);
    EXPECT_EQ(prompter.choosers[0].title, "Выберите Java 21");
    EXPECT_EQ(prompter.choosers[0].start, "/usr/bin/java");
    EXPECT_EQ(prompter.choosers[0].filters, "Java (java.exe javaw.exe java);;Все файлы (*)");
    EXPECT_EQ(prompter.choosers[1].title, "Папка сборок");
    EXPECT_EQ(prompter.choosers[1].start, qs(korva::app::app_data_dir()));
    EXPECT_EQ(prompter.choosers[2].start, "/srv/old");
}

TEST(OptionalModsDialog, ChecksFromSelectionsThenDefaultsAndDescribesEachModInAScrollingList) {
    korva::test::qt_app();
    Json catalog = Json::parse(R"([
        {"id": "Shaders", "name": "Шейдеры", "defaultEnabled": true, "downloadSize": 3670016,
         "description": "Красивый свет", "category": "visual", "performanceImpact": "high"},
        {"id": "MiniMap", "defaultEnabled": true},
        {"id": "extra", "name": "Extra", "downloadSize": "oops"},
        {"name": "Nameless"}
    ])");
    OptionalModsDialog dialog(nullptr, catalog, {{"minimap", false}, {"extra", true}});

    using Values = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(dialog.values(), (Values{{"shaders", true}, {"minimap", false}, {"extra", true}, {"", false}}));
    EXPECT_EQ(dialog.check_box(0)->text(), "Шейдеры");
    EXPECT_EQ(dialog.check_box(1)->text(), "minimap");

    EXPECT_EQ(korva::ui::optional_mod_details(catalog[0]),
              "Красивый свет\nКатегория: visual  •  Нагрузка: high  •  3.5 МБ");
    EXPECT_EQ(korva::ui::optional_mod_details(catalog[2]), "\nКатегория: other  •  Нагрузка: —  •  0.0 МБ");

    QWidget* ancestor = dialog.check_box(0)->parentWidget();
    while (ancestor && !qobject_cast<QScrollArea*>(ancestor)) ancestor = ancestor->parentWidget();
    EXPECT_NE(ancestor, nullptr) << "the list sits in a scroll area";

    dialog.check_box(1)->setChecked(true);
    EXPECT_TRUE(dialog.values()[1].second);
}

TEST(OptionalModsDialog, AnEmptyCatalogSaysSoAndAnswersNothing) {
    korva::test::qt_app();
    OptionalModsDialog dialog(nullptr, Json::array(), {{"shaders", true}});
    EXPECT_TRUE(dialog.values().empty());
    bool notice = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        notice |= label->text() == "Для этой сборки опциональные моды пока не опубликованы.";
    EXPECT_TRUE(notice);
}

TEST(Dialogs, ShowOutsideTextsAsWrittenInTheirLabelsAndMessageBoxes) {
    korva::test::qt_app();
    const QString markup = "<img src=\"/etc/hostname\"><b>Быстрее</b>";
    Json catalog = Json::array({{{"id", "fast"}, {"description", markup.toStdString()}}});
    OptionalModsDialog mods(nullptr, catalog, {});
    LoginDialog login(nullptr);
    ScriptedPrompter prompter;
    SettingsDialog settings(nullptr, Json::object(), prompter);
    bool described = false;
    for (QDialog* dialog : std::initializer_list<QDialog*>{&mods, &login, &settings})
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            described |= label->text().startsWith(markup);
        }
    EXPECT_TRUE(described);

    // The real prompter's box, closed as soon as it shows.
    std::optional<Qt::TextFormat> shown;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->textFormat();
        text = box->text();
        box->accept();
    });
    korva::ui::qt_prompter().message(nullptr, MessageKind::warning, "KORVA Launcher", markup);
    EXPECT_EQ(shown, Qt::PlainText);
    EXPECT_EQ(text, markup);
}
