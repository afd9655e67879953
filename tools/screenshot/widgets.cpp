/*
 * Renders the platform window frame to PNG files, once for every entry in `STATES` at each of two
 * window sizes. Every picture builds a fresh `Shell` from the world views of the default
 * catalogue. It gives the worlds base statuses and a poster, shows and settles the window, and
 * then applies the state's changes. After settling once more it grabs the root widget. States
 * change widgets directly (hover flags, style properties, progress) instead of sending real input.
 * As a result, each picture depends only on its own setup.
 */
#include "widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <iostream>

#include "app/catalog.h"
#include "app/resources.h"
#include "core/path_text.h"
#include "settle.h"
#include "ui/core/icons.h"
#include "ui/platform/hero_media.h"
#include "ui/platform/platform_style.h"
#include "ui/platform/rail_button.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/style_property.h"
#include "ui/platform/title_bar.h"
#include "ui/platform/world_rail.h"

namespace korva::tools {

namespace {

using namespace korva::ui::platform;

// Each server of each default project gives one view, in catalogue order; the asset callback
// resolves names through `app::resource`.
std::vector<services::WorldView> world_views() {
    std::vector<services::WorldView> views;
    auto asset = [](std::string_view name) { return app::resource(name); };
    for (const app::Project& project : app::DEFAULT_PROJECTS)
        for (const app::ServerProfile& server : project.servers)
            views.push_back(services::world_from_server(server, asset));
    return views;
}

// The window's frame as the platform window lays it out: rail, then title bar, page, status bar.
struct Shell {
    // `root` is the Qt parent of every widget created below, so the raw pointers stay valid
    // exactly as long as the shell.
    QWidget root;
    WorldRail* rail;
    TitleBar* title;
    HeroMedia* media;
    PlatformStatusBar* status;

    explicit Shell(const std::vector<services::WorldView>& views) {
        root.setObjectName("platformRoot");
        root.setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(&root);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QStringList pinned;
        for (const auto& view : views) pinned << QString::fromStdString(view.id());
        // This needs at least one view: the last world is left out of the pinned list, so the rail
        // shows it only through the catalogue.
        pinned.removeLast();  // one world stays in the catalogue only
        const std::map<QString, QIcon> icons{{"worlds", ui::korva_nav_icon(1)},
                                             {"library", ui::korva_nav_icon(3)},
                                             {"news", ui::korva_nav_icon(2)},
                                             {"settings", ui::korva_nav_icon(4)}};
        rail = new WorldRail(views, pinned, icons, &root);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        title = new TitleBar(&root);
        media = new HeroMedia(&root);
        status = new PlatformStatusBar("1.0.0", &root);
        column->addWidget(title);
        column->addWidget(media, 1);
        column->addWidget(status);
        row->addWidget(rail);
        row->addLayout(column, 1);
        // The sheet is set on the root so its rules reach every child widget in the frame.
        root.setStyleSheet(platform_style_sheet());
    }
};

// Each state starts from a fresh shell showing RIVETHOLM online with its poster.
struct State {
    const char* name;
    std::function<void(Shell&)> apply;
};

// `WA_UnderMouse` is set without moving the pointer, and `repolish` makes the style re-evaluate
// `:hover` rules for the widget.
void hover(QWidget* widget) {
    widget->setAttribute(Qt::WA_UnderMouse, true);
    repolish(widget);
}

// The names go into file names; the ids used here ("main", "building", "mossglen") must match
// world ids in the default catalogue.
const State STATES[] = {
    {"idle", [](Shell&) {}},
    {"hover",
     [](Shell& s) {
         hover(s.rail->buttons().at("building"));
         hover(s.title->close_control());
     }},
    {"focus",
     [](Shell& s) {
         // The `focusVisible` property is set directly, so the keyboard-focus look appears without
         // giving the widgets real focus.
         set_style_property(s.rail->section_buttons().at("settings"), "focusVisible", true);
         set_style_property(s.rail->buttons().at("mossglen"), "focusVisible", true);
     }},
    {"running",
     [](Shell& s) {
         // Progress of 620 out of 1000 shows the rail and the status bar at 62%.
         s.rail->set_download_progress("main", 620, 1000);
         s.rail->set_update_available("building", true);
         s.rail->section_buttons().at("news")->set_notification(true);
         s.status->set_download("RIVETHOLM", 620, 1000, 4.2 * 1048576);
         s.title->context()->setText("KORVA / RIVETHOLM");
     }},
    {"failed",
     [](Shell& s) {
         s.rail->set_status("main", "offline");
         // A video that cannot be decoded: the poster stays.
         const QString broken = QDir::temp().filePath("korva-screenshot-broken.mp4");
         QFile file(broken);
         if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(2048, 'x'));
         file.close();
         services::WorldPresentation video;
         video.type = "video";
         video.video = broken.toStdString();
         video.poster = core::utf8_of(app::resource("rivetholm-world-art.png"));
         s.media->set_presentation(video);
         // The loop waits at most 100 single rounds, until the player reports invalid media or an
         // error. The grab then shows the poster, not a half-loaded video.
         for (int i = 0; i < 100 && s.media->player()->mediaStatus() != QMediaPlayer::InvalidMedia &&
                         s.media->player()->error() == QMediaPlayer::NoError;
              ++i)
             process_events(1);
         // The temporary file is removed inside the state, before the shell is grabbed.
         QFile::remove(broken);
     }},
    {"maintenance", [](Shell& s) { s.rail->set_status("main", "maintenance"); }},
    {"closed",
     [](Shell& s) {
         s.rail->set_status("main", "closed");
         s.rail->select_route("settings");
     }},
};

}  // namespace

int render_platform_widgets(const QString& folder) {
    // A folder that cannot be created counts as one failure, and nothing is rendered.
    if (!QDir().mkpath(folder)) {
        std::cerr << "cannot create " << folder.toStdString() << "\n";
        return 1;
    }
    const std::vector<services::WorldView> views = world_views();
    int failures = 0;
    // Two sizes times seven states give 14 files, e.g. "widgets-idle-1366x768.png".
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (const State& state : STATES) {
            Shell shell(views);
            shell.rail->select_world("main");
            shell.rail->set_status("main", "online", 34, 200);
            shell.rail->set_status("building", "development");
            shell.rail->set_status("mossglen", "online", 3, 50);
            shell.rail->set_status("duskmoore", "offline");
            services::WorldPresentation poster;
            poster.image = core::utf8_of(app::resource("rivetholm-world-art.png"));
            shell.media->set_presentation(poster);
            shell.root.resize(size);
            shell.root.show();
            // This first settle lets layout and the poster land before the state runs. The second
            // settle applies the state's repolish and updates before the grab.
            process_events();
            state.apply(shell);
            process_events();
            const QString path = QDir(folder).filePath(
                QString("widgets-%1-%2x%3.png").arg(state.name).arg(size.width()).arg(size.height()));
            if (!shell.root.grab().save(path)) {
                std::cerr << "cannot save " << path.toStdString() << "\n";
                ++failures;
            }
        }
    }
    return failures;
}

}  // namespace korva::tools
