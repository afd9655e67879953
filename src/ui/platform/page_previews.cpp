/*
 * Renders every platform page, filled with sample data, to PNG files that can be viewed without
 * running the launcher. Sample logs, mod files and instance libraries are written to temporary
 * folders first. Each preview is a name and a factory that builds a fresh page. render wraps that
 * page as the window's page stack would, styles it, grabs it and saves it. Pages that load on a
 * worker are waited for inside their factory, so the picture shows loaded content.
 */
#include "ui/platform/page_previews.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/catalog.h"
#include "app/resources.h"
#include "core/errors.h"
#include "instances/instance_store.h"
#include "ui/core/prompter.h"
#include "ui/pages/instance_page.h"
#include "ui/pages/instance_samples.h"
#include "ui/pages/studio_page_preview.h"
#include "ui/platform/discover_page.h"
#include "ui/platform/downloads_page.h"
#include "ui/platform/logs_page.h"
#include "ui/platform/mods_page.h"
#include "ui/platform/news_page.h"
#include "ui/platform/settings_page.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/tech_center_page.h"
#include "ui/platform/title_bar.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_rail.h"
#include "ui/platform/world_tile.h"
#include "ui/platform/worlds_catalogue.h"

namespace korva::ui::platform {
namespace {

using Preview = std::pair<QString, std::function<std::unique_ptr<QWidget>()>>;

// One progress sample for the downloads previews; only the time and the bytes done change between
// calls.
delivery::DownloadProgress download_event(double seconds, std::int64_t done) {
    delivery::DownloadProgress event;
    event.operation_id = "4f1c2a9e-preview";
    event.instance_id = "rivetholm";
    event.phase = "downloading";
    event.current_file = "mods/create-industrial-logistics-and-very-long-name-1.20.1-0.5.1.f.jar";
    event.bytes_done = done;
    event.bytes_total = 3'600'000'000;  // past 2³¹ on purpose
    event.sampled_at = seconds;
    return event;
}

std::unique_ptr<QWidget> downloading() {
    auto page = std::make_unique<DownloadsPage>();
    for (int second = 0; second < 4; ++second)
        page->update_event(download_event(second, 1'200'000'000 + second * 12'000'000), "Rivetholm");
    return page;
}

std::unique_ptr<QWidget> busy() {
    auto page = std::make_unique<DownloadsPage>();
    for (int second = 0; second < 2; ++second) {
        delivery::DownloadProgress event = download_event(second, 40'000'000 + second * 9'000'000);
        // Without a total, these two samples show a download whose size is not known.
        event.bytes_total.reset();
        page->update_event(event, "Rivetholm");
    }
    return page;
}

std::unique_ptr<QWidget> failed() {
    auto page = std::make_unique<DownloadsPage>();
    page->update_event(download_event(0, 1'200'000'000), "Rivetholm");
    // The failure follows one progress sample, so the page has a download under way when it fails.
    page->show_failure("SHA-256 не совпадает для mods/create.jar", "rivetholm");
    return page;
}

// Lets a page's worker deliver before the picture is taken.
void wait_while(const std::function<bool()>& busy) {
    QElapsedTimer clock;
    clock.start();
    while (busy() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::unique_ptr<QWidget> logs(const QString& game_dir) {
    auto page = std::make_unique<LogsPage>();
    // The chooser starts at its first entry, the launcher updater log, which is the one log that
    // write_sample_log provides.
    page->set_instance(game_dir.toStdString());
    wait_while([&page] { return page->reading(); });
    return page;
}

std::unique_ptr<QWidget> mods(const QString& game_dir) {
    auto page = std::make_unique<ModsPage>();
    // Two of the sample mods are named as optional, so both marks appear in the list.
    page->set_instance(game_dir.toStdString(), {"sodium-fabric-0.5.8+mc1.20.1.jar", "jei-1.20.1-15.3.0.4.jar"});
    wait_while([&page] { return page->listing(); });
    return page;
}

// The instances page over `store`, showing the tab at `tab`.
std::unique_ptr<QWidget> instances_page(instances::InstanceService& store, int tab) {
    auto page = std::make_unique<pages::InstancePage>(store, qt_prompter());
    // Waits for the page to finish its work before the tab is chosen and the picture is taken.
    wait_while([&page] { return page->working(); });
    page->tabs()->setCurrentIndex(tab);
    return page;
}

void write_sample_mods(const QString& game_dir) {
    const QStringList files = {"mods/create-1.20.1-0.5.1.f.jar",
                               "mods/sodium-fabric-0.5.8+mc1.20.1.jar",
                               "mods/jei-1.20.1-15.3.0.4.jar",
                               "mods/Flywheel-1.20.1-0.6.10.jar",
                               "mods/appleskin-fabric-mc1.20.1-2.5.1.jar",
                               "disabled_mods/optifine-1.20.1.jar"};
    for (const QString& name : files) {
        // Creates the mods or disabled_mods folder the file sits in; the files stay empty because
        // only their names are listed.
        QDir(game_dir).mkpath(QFileInfo(name).path());
        QFile mod(game_dir + "/" + name);
        // Opening for writing creates the file, and the QFile closes it when it goes out of scope.
        if (!mod.open(QIODevice::WriteOnly)) throw RuntimeError("cannot write " + mod.fileName().toStdString());
    }
}

core::Json sample_config() {
    return core::parse_json(R"({"memory": 6144, "width": "1920", "height": "1080", "fullscreen": false,
        "jvm_args": "-XX:+UseG1GC", "java_path": "", "launcherAfterLaunch": "minimize", "creatorMode": true,
        "backupRetention": 7, "videoMuted": true, "videoBackgrounds": true, "reducedMotion": false})");
}

std::unique_ptr<QWidget> settings(SettingsPanel panel) {
    auto page = std::make_unique<SettingsPage>(sample_config(), "Java 17.0.13 ✓",
                                               "/home/player/.local/share/korva-launcher", "2.4.0");
    page->set_tech_center_visible(true);
    // The category row is the panel's enum value, so the panel order must match the rows of the
    // category list.
    page->categories()->setCurrentRow(static_cast<int>(panel));
    return page;
}

std::unique_ptr<QWidget> tech_center(bool failed) {
    auto page = std::make_unique<TechCenterPage>();
    // The three submissions carry their metadata as a JSON string, as an object, and as text that
    // does not parse, so each form appears in the picture.
    page->set_data(core::parse_json(R"({"submissions": {"pending": 3, "underReview": 1, "approved": 12}, "worlds": 4,
        "catalogue": {"sequence": 17, "valid": true},
        "health": {"api": "ok", "d1": "ok", "r2": "degraded", "signing": "ok"}})"),
                   core::parse_json(R"([
        {"project_id": "rivetholm", "revision": 7, "state": "in_review",
         "metadata_json": "{\"title\": \"Rivetholm\", \"version\": \"2.1.0\", \"minecraft\": \"1.21.1\", \"loader\": \"neoforge\"}"},
        {"project_id": "ashvale", "revision": 2, "state": "submitted",
         "metadata_json": {"title": "Ashvale", "version": "0.9.3", "minecraft": "1.20.1", "loader": "fabric"}},
        {"project_id": "draft-world", "revision": 1, "state": "draft", "metadata_json": "{broken"}])"));
    // The error preview loads the sample data first, then calls set_data again with default values
    // and an error message.
    if (failed) page->set_data({}, {}, "Control plane answered HTTP 503: service unavailable");
    return page;
}

void write_sample_log(const QString& game_dir) {
    QDir(game_dir).mkpath(".korva-launcher/logs");
    QFile log(game_dir + "/.korva-launcher/logs/launcher-updater.log");
    if (!log.open(QIODevice::WriteOnly)) throw RuntimeError("cannot write " + log.fileName().toStdString());
    log.write(
        "Проверка обновлений сборки Rivetholm…\n"
        "Манифест получен: 412 файлов, 3.4 ГБ\n"
        "Загрузка mods/create-1.20.1-0.5.1.f.jar\n"
        "Проверка SHA-256: совпадает\n"
        "Сборка готова к запуску\n");
}

// The built-in worlds as the platform window first shows them, with their packaged pictures.
std::vector<services::WorldView> built_in_views() {
    std::vector<services::WorldView> views;
    // Every server of every default project becomes one world, with its pictures looked up among
    // the packaged resources.
    for (const app::Project& project : app::DEFAULT_PROJECTS)
        for (const app::ServerProfile& server : project.servers)
            views.push_back(
                services::world_from_server(server, [](std::string_view name) { return app::resource(name); }));
    return views;
}

std::unique_ptr<QWidget> discover() {
    const std::vector<services::WorldView> views = built_in_views();
    auto page = std::make_unique<DiscoverPage>(views, std::vector<std::string>{views.back().id()}, true);
    page->update_status(views.back().id(), true, 37, 120);
    return page;
}

std::unique_ptr<QWidget> catalogue() {
    const std::vector<services::WorldView> views = built_in_views();
    auto page = std::make_unique<WorldsCatalogue>(views, true);
    page->update_status(views.front().id(), true, 12, 64);
    // The guard keeps tiles()[2] in range when there are fewer than three worlds.
    if (views.size() > 2) page->tiles()[2]->set_access("MAINTENANCE", false);
    page->set_selected(views.front().id());
    return page;
}

std::unique_ptr<QWidget> world(const QString& status, bool running) {
    auto page = std::make_unique<WorldPage>();
    page->set_world(built_in_views().front(), true, false);
    page->set_server_status(status, 12, 64);
    if (running) {
        page->play()->setEnabled(false);
        page->progress()->setRange(0, 1000);
        // 420 of 1000 matches the 42% shown in the status text.
        page->progress()->setValue(420);
        page->progress()->show();
        page->client_status()->setText("Загрузка модов: 42%");
    }
    return page;
}

}  // namespace

QStringList render_page_previews(const QString& folder, const QString& style_sheet) {
    // Both temporary folders and their contents are removed when this function returns, after
    // every picture is saved.
    QTemporaryDir game_dir;
    if (!game_dir.isValid()) throw RuntimeError("cannot create a temporary folder");
    write_sample_log(game_dir.path());
    write_sample_mods(game_dir.path());
    QTemporaryDir library_dir;
    if (!library_dir.isValid()) throw RuntimeError("cannot create a temporary folder");
    // Two services live in separate subfolders: one stays empty for the empty-state preview, and
    // the other gets the sample instances.
    instances::InstanceService empty_library(QDir(library_dir.path()).filePath("empty").toStdString());
    instances::InstanceService library(QDir(library_dir.path()).filePath("library").toStdString());
    pages::write_sample_instances(library);

    // Factories that need the sample folders or libraries capture them by reference; they run only
    // inside the loops below, while those still exist.
    const std::vector<Preview> previews = {
        {"downloads-empty", [] { return std::make_unique<DownloadsPage>(); }},
        {"downloads-active", downloading},
        {"downloads-busy", busy},
        {"downloads-failure", failed},
        {"news", [] { return std::make_unique<NewsPage>(); }},
        {"logs", [&game_dir] { return logs(game_dir.path()); }},
        {"settings-game", [] { return settings(SettingsPanel::game); }},
        {"settings-about", [] { return settings(SettingsPanel::about); }},
        {"settings-advanced", [] { return settings(SettingsPanel::advanced); }},
        {"control-center", [] { return tech_center(false); }},
        {"control-center-error", [] { return tech_center(true); }},
        {"mods", [&game_dir] { return mods(game_dir.path()); }},
        {"discover", discover},
        {"worlds", catalogue},
        {"world", [] { return world("online", false); }},
        {"world-running", [] { return world("online", true); }},
        {"world-maintenance", [] { return world("maintenance", false); }},
        {"studio", [] { return pages::studio_page_preview(false); }},
        {"studio-validated", [] { return pages::studio_page_preview(true); }},
        {"instances-empty", [&empty_library] { return instances_page(empty_library, 0); }},
        {"instances", [&library] { return instances_page(library, 0); }},
        {"instances-mods", [&library] { return instances_page(library, 1); }},
        {"instances-backups", [&library] { return instances_page(library, 6); }},
    };
    QStringList written;
    // Shown as the window's page stack holds it, on the stack's background.
    const auto render = [&](const Preview& preview, QSize size, const QString& file_name) {
        auto page = std::make_unique<QWidget>();
        page->setObjectName("platformPages");
        // Lets the style sheet paint the background of this plain QWidget, which it otherwise
        // would not.
        page->setAttribute(Qt::WA_StyledBackground);
        auto* stack = new QVBoxLayout(page.get());
        stack->setContentsMargins(0, 0, 0, 0);
        // release hands the page to the container, which owns it through the layout and deletes it
        // along with itself after the grab.
        stack->addWidget(preview.second().release());
        page->setStyleSheet(style_sheet);
        page->resize(size);
        page->show();
        // Lets the layout and styling settle before the grab, so the picture shows the page sized
        // and styled.
        QCoreApplication::processEvents();
        const QString file = QDir(folder).filePath(file_name);
        if (!page->grab().save(file)) throw RuntimeError("cannot save " + file.toStdString());
        written << file;
    };
    // 23 previews at two sizes give 46 files, with names like logs-1366x768.png.
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)})
        for (const Preview& preview : previews)
            render(preview, size, QString("%1-%2x%3.png").arg(preview.first).arg(size.width()).arg(size.height()));
    // The studio as a 1366 × 768 window leaves it: without the rail, the title bar and the status bar.
    const QSize page_area(1366 - WORLD_RAIL_WIDTH, 768 - TITLE_BAR_HEIGHT - STATUS_BAR_HEIGHT);
    // Only the two studio previews match, which adds two more files for 48 in all.
    for (const Preview& preview : previews)
        if (preview.first.startsWith("studio")) render(preview, page_area, preview.first + "-in-window-1366x768.png");
    return written;
}

}  // namespace korva::ui::platform
