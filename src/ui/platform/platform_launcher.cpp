// The platform window's construction and navigation: the pages, their wiring, the core flow's
// widgets bound to the platform's own, and the page changes with their fade.

#include "ui/platform/platform_launcher.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "app/config.h"
#include "app/resources.h"
#include "app/startup.h"
#include "instances/instance_store.h"
#include "play/play_checks.h"
#include "services/world_catalogue.h"
#include "ui/core/icons.h"
#include "ui/core/picture_loader.h"
#include "ui/core/qt_text.h"
#include "ui/pages/instance_page.h"
#include "ui/pages/studio_page.h"
#include "ui/platform/discover_page.h"
#include "ui/platform/downloads_page.h"
#include "ui/platform/focus_tracker.h"
#include "ui/platform/logs_page.h"
#include "ui/platform/media_icons.h"
#include "ui/platform/mods_page.h"
#include "ui/platform/news_page.h"
#include "ui/platform/platform_look.h"
#include "ui/platform/platform_style.h"
#include "ui/platform/rail_button.h"
#include "ui/platform/settings_page.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/tech_center_page.h"
#include "ui/platform/title_bar.h"
#include "ui/platform/welcome_page.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_rail.h"
#include "ui/platform/worlds_catalogue.h"

namespace korva::ui::platform {

namespace fs = std::filesystem;

namespace {

// Builds the title bar's context text for a world from its view's title: a view titled "Nord"
// gives "KORVA / Nord".
QString world_context(const services::WorldView& view) {
    return "KORVA / " + qs(view.title);
}

}  // namespace

// Hands the services and prompter to the core window and sets the platform look; nothing is built
// here, since widgets come from build(), which the core's initialize() calls.
PlatformLauncher::PlatformLauncher(play::LauncherServices services, Prompter& prompter, QWidget* parent)
    : Launcher(std::move(services), prompter, parent) {
    set_presentation(platform_look());
}

// The workers go first, so no worker result reaches a window partly taken apart; then the two
// pages that work on the window's own store are deleted before that store goes.
PlatformLauncher::~PlatformLauncher() {
    workers_.stop_and_join();
    // The library and the studio work on the store this window owns: they go before it does.
    delete instances_page_;
    delete studio_page_;
    // The core's binding pointed at the library page deleted just above; clearing it leaves the
    // core nothing to reach through.
    ui.instances_page = nullptr;
    // The tracker filters the events of the whole application, which outlives this window, so it
    // must be taken off again here.
    if (focus_tracker_) qApp->removeEventFilter(focus_tracker_);
}

void PlatformLauncher::initialize() {
    // The first start is told by the configuration as it stands before the initial selection
    // records a recent world.
    const core::Json& stored = config();
    // A missing, non-array or empty "recentWorlds" list counts as no recent world; with
    // "welcomeCompleted" unset (read as false) that makes a first start.
    const auto recent = stored.find("recentWorlds");
    first_start_ = !play::configured_flag(stored, "welcomeCompleted", false) &&
                   (recent == stored.end() || !recent->is_array() || recent->empty());

    Launcher::initialize();  // builds, styles, shows home and starts the checks
    if (app::staging_environment()) setWindowTitle("KORVA Launcher — STAGING");
    // Installed on the application, the tracker sees the focus events of every widget, not only
    // this window's.
    focus_tracker_ = new FocusVisibleTracker(this);
    qApp->installEventFilter(focus_tracker_);
    // The feed's answer goes to apply_remote_content; the handlers below test their page pointer
    // before using it.
    connect(this, &PlatformLauncher::remote_content_ready, this, &PlatformLauncher::apply_remote_content);
    // The access answer does three things: it shows or hides the control centre in the settings,
    // stores the review right and reapplies the studio role, which depends on both this right and
    // creator mode.
    connect(this, &PlatformLauncher::tech_access_ready, this, [this](bool allowed) {
        if (settings_) settings_->set_tech_center_visible(allowed);
        review_granted_ = allowed;
        apply_studio_role();
    });
    connect(this, &PlatformLauncher::tech_center_ready, this,
            [this](const core::Json& overview, const core::Json& submissions) {
                // On a failure the control centre gets an empty overview and inbox together with
                // the error text.
                if (tech_) tech_->set_data(overview, submissions);
            });
    connect(this, &PlatformLauncher::tech_center_failed, this, [this](const QString& text) {
        if (tech_) tech_->set_data(core::Json::object(), core::Json::array(), text);
    });
    // Queued, so the handler runs on the window's thread from its event loop, whichever thread the
    // bridge emits from.
    connect(&bridge(), &Bridge::updater_progress, this, &PlatformLauncher::updater_progress, Qt::QueuedConnection);
    refresh_remote_content();

    // The stored "selectedWorld" wins when it names a known view; otherwise the core's current
    // server stays selected. With "selectedWorld" set to an id no view has, world_view answers
    // null and current is selected again.
    if (const app::ServerProfile* current = current_server()) {
        const std::string wanted = core::string_or(config(), "selectedWorld", current->id);
        const services::WorldView* view = world_view(wanted);
        select_server(view ? world_by_id(view->id()) : current);
    }
    // Media plays only while the application is the active one: leaving it pauses, returning
    // resumes.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            resume_media();
        else
            pause_media();
    });
    // Comes last, so the welcome page replaces the home page the core's start has shown.
    if (first_start_) navigate("welcome", "KORVA / ДОБРО ПОЖАЛОВАТЬ");
}

// Completion is stored even if saving fails: guarded reports the error and the player still goes
// on to their choice.
void PlatformLauncher::finish_welcome(bool custom) {
    mutable_config()["welcomeCompleted"] = true;
    guarded("KORVA Launcher", [this] { save_config(); });
    if (custom)
        create_instance();
    else
        navigate("worlds", "KORVA / МИРЫ");
}

// ---- build ----

void PlatformLauncher::build() {
    // Defaults are filled only where a value is missing; a "developer" entry that is not an object
    // is replaced by an empty one before its flag is set.
    core::Json& config = mutable_config();
    if (!config.contains("videoBackgrounds")) config["videoBackgrounds"] = true;
    if (!config.contains("developer") || !config["developer"].is_object()) config["developer"] = core::Json::object();
    if (!config["developer"].contains("showPerformanceOverlay")) config["developer"]["showPerformanceOverlay"] = false;

    // The views must exist before the rail and the pages, which are built from views_; the picture
    // loader likewise comes before the pages that use it.
    build_views();
    pictures_ = new PictureLoader(this);

    // The window is a row: the rail on the left, then a column of title bar, page stack and status
    // bar, where the stack takes all spare height.
    auto* root = new QWidget;
    root->setObjectName("platformRoot");
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Only string entries of "pinnedWorlds" count; a missing or non-array entry pins nothing.
    QStringList pinned;
    if (auto it = config.find("pinnedWorlds"); it != config.end() && it->is_array())
        for (const core::Json& id : *it)
            if (id.is_string()) pinned << qs(id.get<std::string>());
    const std::map<QString, QIcon> icons = {
        {"worlds", korva_nav_icon(1)},
        {"library", korva_nav_icon(3)},
        {"news", korva_nav_icon(2)},
        {"settings", korva_nav_icon(4)},
        {"downloads", download_icon(QColor("#c9d4e0"))},
    };
    // The rail gets the views, the pinned ids and one icon per route key.
    rail_ = new WorldRail(views_, pinned, icons);
    row->addWidget(rail_);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_bar_ = new TitleBar(this);
    column->addWidget(title_bar_);
    stack_ = new QStackedWidget;
    stack_->setObjectName("platformPages");
    column->addWidget(stack_, 1);
    status_bar_ = new PlatformStatusBar(qs(app::CURRENT_VERSION()));
    column->addWidget(status_bar_);
    row->addLayout(column, 1);
    setCentralWidget(root);

    // Order matters: bind_presentation reads widgets of the pages, connect_pages needs every page,
    // and the cached feed statuses are then replayed onto the finished rail.
    build_pages();
    bind_presentation();
    connect_pages();
    configure_studio_route();
    for (const auto& [id, item] : remote_state_) set_remote_status(id, item);
}

// One view per server of every project, its resources resolved by app::resource; the bundled
// repository then lists them.
void PlatformLauncher::build_views() {
    std::vector<services::WorldView> built_in;
    for (const app::Project& project : projects())
        for (const app::ServerProfile& server : project.servers)
            built_in.push_back(
                services::world_from_server(server, [](std::string_view name) { return app::resource(name); }));
    services::BundledCatalogueRepository<services::WorldView> bundled(std::move(built_in));
    std::vector<services::WorldView> views = bundled.list_worlds();

    // The remote content is told which ids are built in, and reads the feed address and a cache
    // file under the application data folder.
    std::set<std::string> ids;
    for (const services::WorldView& view : views) ids.insert(view.id());
    remote_ = std::make_unique<services::RemoteWorldContent>(
        core::string_or(config(), "worldsFeedUrl"), services().app_data_dir / "cache" / "official-worlds.json", ids);
    // The cached feed state is applied at once, so the start shows the last known content before
    // any network answer.
    remote_state_ = remote_->load_cache();
    views_ = remote_->apply(views, remote_state_);
}

void PlatformLauncher::build_pages() {
    // Read once for the pages' construction; navigate reads the setting again on each page change.
    const bool reduced = reduced_motion();
    std::vector<std::string> recent;
    // As with pinned worlds, only string entries count and a missing or non-array list gives none.
    if (auto it = config().find("recentWorlds"); it != config().end() && it->is_array())
        for (const core::Json& id : *it)
            if (id.is_string()) recent.push_back(id.get<std::string>());

    discover_ = new DiscoverPage(views_, recent, reduced, pictures_);
    catalogue_ = new WorldsCatalogue(views_, reduced, pictures_);
    world_page_ = new WorldPage;
    world_page_->set_reduced_motion(reduced);
    build_own_instance_pages();
    downloads_ = new DownloadsPage;
    news_ = new NewsPage;
    settings_ = new SettingsPage(config(), java_label(), services().app_data_dir, qs(app::CURRENT_VERSION()));
    tech_ = new TechCenterPage;
    logs_ = new LogsPage;
    mods_ = new ModsPage;
    welcome_ = new WelcomePage;
    // Keyed as PAGE_KEYS; pages.at throws for a key in PAGE_KEYS that this map lacks, so the two
    // must name the same pages.
    const std::map<QString, QWidget*> pages = {
        {"home", discover_}, {"worlds", catalogue_},    {"world", world_page_}, {"library", library_},
        {"studio", studio_}, {"downloads", downloads_}, {"news", news_},        {"settings", settings_},
        {"tech", tech_},     {"logs", logs_},           {"mods", mods_},        {"welcome", welcome_}};
    // A page joins the stack when it is first shown: joining the styled window polishes every
    // widget of a page, and most pages are never opened in a session, or not at once.
    unshown_pages_ = std::make_unique<QWidget>();
    // Every page is recorded in pages_ at once, but lives under the unshown holder until navigate
    // moves it into the stack.
    for (const char* key : PAGE_KEYS) {
        QWidget* page = pages.at(key);
        pages_[key] = page;
        page->setParent(unshown_pages_.get());
    }
}

// Without a store both routes get notice pages and instances_page_ and studio_page_ stay null,
// which the connections, the role and the navigation test for.
void PlatformLauncher::build_own_instance_pages() {
    instances::InstanceService* store = instance_service();
    if (!store) {
        // The folder of own instances cannot be used: the routes say why instead of failing the start.
        library_ = section_notice_page("МОЯ БИБЛИОТЕКА", instance_store_problem());
        studio_ = section_notice_page("KORVA STUDIO", instance_store_problem());
        return;
    }
    instances_page_ = new pages::InstancePage(*store, prompter());
    instances_page_->set_backup_retention(backup_retention());
    library_ = instances_page_;
    studio_page_ = new pages::StudioPage(*store, prompter());
    // The role is applied as soon as the studio page exists, from the review right known at that
    // moment.
    apply_studio_role();
    studio_ = studio_page_;
}

// The core flow writes its results through these ui fields; the play and catalogue variants point
// at the same world page widgets, so whichever the core updates shows on the world page.
void PlatformLauncher::bind_presentation() {
    ui.play = world_page_->play();
    ui.catalog_play = world_page_->play();
    ui.progress = world_page_->progress();
    ui.catalog_progress = world_page_->progress();
    ui.status = world_page_->client_status();
    ui.catalog_status = world_page_->client_status();
    ui.details_title = world_page_->title();
    ui.details_status = world_page_->status();
    ui.footer_java = status_bar_->java();
    ui.profile = title_bar_->profile();
    ui.maximize_button = title_bar_->maximum();
    ui.catalog = discover_;
    ui.pages = stack_;
    ui.instances_page = library_;
    // The core's own detail lines have no place here: they exist and are never shown.
    for (QLabel** hidden : {&ui.footer_build, &ui.details_version, &ui.details_loader, &ui.details_players}) {
        *hidden = new QLabel(this);
        (*hidden)->hide();
    }
}

// The rail, the discover page and the catalogue share open_view, which maps a view to its world by
// id; show_server ignores a null world.
void PlatformLauncher::connect_pages() {
    connect(rail_, &WorldRail::home_requested, this, [this] { show_catalog(); });
    connect(rail_, &WorldRail::worlds_requested, this, [this] { navigate("worlds", "KORVA / МИРЫ"); });
    connect(rail_, &WorldRail::library_requested, this, [this] { show_instances(); });
    connect(rail_, &WorldRail::studio_requested, this, [this] { show_studio(); });
    connect(rail_, &WorldRail::news_requested, this, [this] { navigate("news", "KORVA / НОВОСТИ"); });
    connect(rail_, &WorldRail::downloads_requested, this, [this] { navigate("downloads", "KORVA / ЗАГРУЗКИ"); });
    connect(rail_, &WorldRail::settings_requested, this, [this] { settings(); });
    connect(rail_, &WorldRail::add_requested, this, [this] { add_to_korva(); });
    const auto open_view = [this](const services::WorldView& view) { show_server(world_by_id(view.id())); };
    connect(rail_, &WorldRail::world_requested, this, open_view);
    connect(rail_, &WorldRail::world_menu_requested, this, &PlatformLauncher::rail_menu);
    connect(discover_, &DiscoverPage::world_requested, this, open_view);
    connect(catalogue_, &WorldsCatalogue::world_requested, this, open_view);

    connect(title_bar_, &WindowTitleBar::profile_requested, this, [this] { profile_menu(); });
    connect(title_bar_, &WindowTitleBar::maximize_toggle_requested, this, [this] { toggle_max(); });

    // Only the world page's button passes true, which lets it stop the game of the world it shows.
    connect(world_page_, &WorldPage::play_requested, this, [this] { request_play(true); });
    connect(world_page_, &WorldPage::menu_requested, this, &PlatformLauncher::world_menu);
    // The mute choice is saved as soon as it changes; a failed save is only reported.
    connect(world_page_, &WorldPage::video_muted_changed, this, [this](bool muted) {
        mutable_config()["videoMuted"] = muted;
        guarded("KORVA Launcher", [this] { save_config(); });
    });

    connect(settings_, &SettingsPage::studio_requested, this, [this] { show_studio(); });
    connect(settings_, &SettingsPage::tech_center_requested, this,
            [this] { navigate("tech", "KORVA / CONTROL CENTER"); });
    connect(settings_, &SettingsPage::launch_settings_requested, this, [this] { launch_settings(); });
    connect(settings_, &SettingsPage::logs_requested, this, [this] { show_logs(); });
    connect(settings_, &SettingsPage::storage_refresh_requested, this, [this] { refresh_storage(); });
    connect(settings_, &SettingsPage::settings_changed, this, &PlatformLauncher::platform_settings_changed);
    connect(tech_, &TechCenterPage::refresh_requested, this, [this] { refresh_tech_center(); });

    connect(status_bar_, &PlatformStatusBar::downloads_requested, this,
            [this] { navigate("downloads", "KORVA / ЗАГРУЗКИ"); });
    connect(downloads_, &DownloadsPage::worlds_requested, this, [this] { navigate("worlds", "KORVA / МИРЫ"); });
    connect(downloads_, &DownloadsPage::retry_requested, this, &PlatformLauncher::retry_download);
    connect(downloads_, &DownloadsPage::logs_requested, this, [this] { show_logs(); });
    connect(logs_, &LogsPage::open_folder_requested, this, [this] { open_logs_folder(); });
    connect(mods_, &ModsPage::optional_requested, this, [this] { optional_mods(); });
    connect(mods_, &ModsPage::open_folder_requested, this, [this] { open_mods_folder(); });
    connect(welcome_, &WelcomePage::finished, this, &PlatformLauncher::finish_welcome);
    // Both launch connections exist only when the store opened; the library launches in "normal"
    // mode, the studio in "test" mode.
    if (instances_page_)
        connect(instances_page_, &pages::InstancePage::launch_requested, this,
                [this](const QString& id) { request_instance_launch(id.toStdString(), "normal"); });
    if (studio_page_)
        connect(studio_page_, &pages::StudioPage::test_launch_requested, this,
                [this](const QString& id) { request_instance_launch(id.toStdString(), "test"); });
}

// One style sheet for the whole window; pages pick it up when they join the stack.
void PlatformLauncher::style() {
    setStyleSheet(platform_style_sheet());
}

// ---- navigation ----

QWidget* PlatformLauncher::page(const QString& key) const {
    // An unknown key answers null, which navigate treats as no page.
    auto it = pages_.find(key);
    return it == pages_.end() ? nullptr : it->second;
}

// A linear search over views_; the answer points into that vector, so it must not be kept across a
// change of views_.
const services::WorldView* PlatformLauncher::world_view(const std::string& id) const {
    for (const services::WorldView& view : views_)
        if (view.id() == id) return &view;
    return nullptr;
}

void PlatformLauncher::navigate(const QString& key, const QString& context) {
    QWidget* target = page(key);
    // Unknown keys, and the studio without creator mode, leave the current page as it is.
    if (!target) return;
    if (key == "studio" && !creator_mode()) return;
    // The studio may refuse to be left; the whole navigation is then dropped and current_page_
    // keeps "studio".
    if (current_page_ == "studio" && key != "studio" && studio_page_ && !studio_page_->may_leave()) return;
    // Leaving the world page releases its media and forgets its world, so the next visit loads the
    // world again.
    if (current_page_ == "world" && key != "world") {
        world_page_->release();
        world_page_world_.clear();
    }
    current_page_ = key;
    // A page joins the stack on its first showing only; later visits find it already there.
    if (target->parent() == unshown_pages_.get()) stack_->addWidget(target);
    stack_->setCurrentWidget(target);
    if (!reduced_motion()) fade_in(target);
    title_bar_->context()->setText(context);
    const app::ServerProfile* current = current_server();
    // For the world route the rail also gets the current world's id, so that world's button is
    // marked; every other route passes an empty id.
    rail_->select_route(key, key == "world" && current ? qs(current->id) : QString());
    // Loaded after the switch, so a failure to load still leaves the world page shown.
    if (key == "world") load_world_page();
}

void PlatformLauncher::load_world_page() {
    const app::ServerProfile* current = current_server();
    // A world the page already holds is not handed over again, so returning to the world page
    // keeps its media as it is.
    if (!current || world_page_world_ == current->id) return;
    const services::WorldView* view = world_view(current->id);
    if (!view) return;
    world_page_world_ = current->id;
    guarded("KORVA Launcher", [&] {
        // Sound starts muted and video backgrounds start on when the configuration says nothing.
        world_page_->set_world(*view, play::configured_flag(config(), "videoMuted", true),
                               play::configured_flag(config(), "videoBackgrounds", true));
    });
    show_world_status(*current);
    refresh_play_area();
}

void PlatformLauncher::fade_in(QWidget* target) {
    // The effect is parented to the page and the animation to the effect, so both go with the
    // page.
    if (qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect())) return;  // a fade runs: let it finish
    auto* effect = new QGraphicsOpacityEffect(target);
    effect->setOpacity(0.0);
    target->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(PAGE_FADE_MS);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Removing the effect deletes it, which also ends the check above and lets the next fade
    // start.
    connect(fade, &QPropertyAnimation::finished, target, [target] { target->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PlatformLauncher::show_catalog() {
    // Before build() there is no stack, and the call does nothing.
    if (stack_) navigate("home", "KORVA / DISCOVER");
}

void PlatformLauncher::show_instances() {
    // The library is refreshed before it is shown, marking the own instance the core holds as
    // current.
    if (instances_page_) instances_page_->refresh(qs(current_user_instance_id()));
    navigate("library", "KORVA / МОЯ БИБЛИОТЕКА");
}

void PlatformLauncher::show_studio() {
    if (!creator_mode()) return;
    // Refreshed only when entering from another page, so pressing the studio route again keeps
    // unsaved work.
    if (studio_page_ && current_page_ != "studio") studio_page_->refresh();
    navigate("studio", "KORVA / STUDIO");
}

void PlatformLauncher::show_server(const app::ServerProfile* server) {
    if (!server) return;
    // Selecting first lets navigate's rail marking and load_world_page see this world as current;
    // without a view the context falls back to the server name, giving "KORVA / " plus that name.
    select_server(server);
    const services::WorldView* view = world_view(server->id);
    navigate("world", view ? world_context(*view) : "KORVA / " + qs(server->name));
}

void PlatformLauncher::settings() {
    // The settings page is reloaded from the configuration each time it is opened, so changes made
    // elsewhere show.
    settings_->set_config(config(), java_label(), qs(app::CURRENT_VERSION()));
    navigate("settings", "KORVA / НАСТРОЙКИ");
}

void PlatformLauncher::configure_studio_route() {
    // The studio button is visible only in creator mode; a rail without a studio button is left
    // alone.
    if (auto it = rail_->section_buttons().find("studio"); it != rail_->section_buttons().end())
        it->second->setVisible(creator_mode());
}

void PlatformLauncher::apply_studio_role() {
    // Without a studio page, because the store did not open, there is no role to set.
    if (!studio_page_) return;
    // The review right comes only from the network's answer for the signed-in account: the
    // configuration alone makes a creator at most.
    if (creator_mode() && review_granted_)
        studio_page_->set_role(account_profile() && account_profile()->is_admin ? "admin" : "reviewer", true);
    else
        studio_page_->set_mode(creator_mode());
}

bool PlatformLauncher::creator_mode() const {
    // Unset creator mode and unset reduced motion both read as off.
    return play::configured_flag(config(), "creatorMode", false);
}

bool PlatformLauncher::reduced_motion() const {
    return play::configured_flag(config(), "reducedMotion", false);
}

QString PlatformLauncher::java_label() const {
    // The settings page is built after the status bar, so it gets the Java text already shown
    // there; before the bar exists the label is empty.
    return status_bar_ ? status_bar_->java()->text() : QString();
}

}  // namespace korva::ui::platform
