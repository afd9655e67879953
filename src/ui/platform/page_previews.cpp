#include "ui/platform/page_previews.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/catalog.h"
#include "app/resources.h"
#include "core/errors.h"
#include "ui/platform/discover_page.h"
#include "ui/platform/downloads_page.h"
#include "ui/platform/logs_page.h"
#include "ui/platform/news_page.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_tile.h"
#include "ui/platform/worlds_catalogue.h"

namespace korva::ui::platform {
namespace {

using Preview = std::pair<QString, std::function<std::unique_ptr<QWidget>()>>;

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
        event.bytes_total.reset();
        page->update_event(event, "Rivetholm");
    }
    return page;
}

std::unique_ptr<QWidget> failed() {
    auto page = std::make_unique<DownloadsPage>();
    page->update_event(download_event(0, 1'200'000'000), "Rivetholm");
    page->show_failure("SHA-256 не совпадает для mods/create.jar", "rivetholm");
    return page;
}

std::unique_ptr<QWidget> logs(const QString& game_dir) {
    auto page = std::make_unique<LogsPage>();
    page->set_instance(game_dir.toStdString());
    QElapsedTimer clock;
    clock.start();
    while (page->reading() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
        page->progress()->setValue(420);
        page->progress()->show();
        page->client_status()->setText("Загрузка модов: 42%");
    }
    return page;
}

}  // namespace

QStringList render_page_previews(const QString& folder, const QString& style_sheet) {
    QTemporaryDir game_dir;
    if (!game_dir.isValid()) throw RuntimeError("cannot create a temporary folder");
    write_sample_log(game_dir.path());

    const std::vector<Preview> previews = {
        {"downloads-empty", [] { return std::make_unique<DownloadsPage>(); }},
        {"downloads-active", downloading},
        {"downloads-busy", busy},
        {"downloads-failure", failed},
        {"news", [] { return std::make_unique<NewsPage>(); }},
        {"logs", [&game_dir] { return logs(game_dir.path()); }},
        {"discover", discover},
        {"worlds", catalogue},
        {"world", [] { return world("online", false); }},
        {"world-running", [] { return world("online", true); }},
        {"world-maintenance", [] { return world("maintenance", false); }},
    };
    QStringList written;
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (const auto& [name, make] : previews) {
            // Shown as the window's page stack holds it, on the stack's background.
            auto page = std::make_unique<QWidget>();
            page->setObjectName("platformPages");
            page->setAttribute(Qt::WA_StyledBackground);
            auto* stack = new QVBoxLayout(page.get());
            stack->setContentsMargins(0, 0, 0, 0);
            stack->addWidget(make().release());
            page->setStyleSheet(style_sheet);
            page->resize(size);
            page->show();
            QCoreApplication::processEvents();
            const QString file =
                QDir(folder).filePath(QString("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
            if (!page->grab().save(file)) throw RuntimeError("cannot save " + file.toStdString());
            written << file;
        }
    }
    return written;
}

}  // namespace korva::ui::platform
