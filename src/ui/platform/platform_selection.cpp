// The platform window's selection: the world page's status and play area, the delivery state
// each world's worker reads and audits, live statuses, the build access and the world feed.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/config.h"
#include "play/access_rules.h"
#include "play/play_checks.h"
#include "ui/core/qt_text.h"
#include "ui/core/world_details.h"
#include "ui/platform/discover_page.h"
#include "ui/platform/platform_launcher.h"
#include "ui/platform/rail_button.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_play_state.h"
#include "ui/platform/world_rail.h"
#include "ui/platform/world_tile.h"
#include "ui/platform/worlds_catalogue.h"

namespace korva::ui::platform {

namespace fs = std::filesystem;
using delivery::InstallSnapshot;
using delivery::InstallState;

namespace {

// A world is "coming soon" only when its visibility is exactly the string "coming_soon".
bool coming_soon(const app::ServerProfile& world) {
    return world.visibility == "coming_soon";
}

// A missing key, or a value that is not an integer such as "12" or 2.5, counts as 0, so feed items
// with bad counts still display.
int count_of(const core::Json& item, const char* key) {
    auto it = item.find(key);
    return it != item.end() && it->is_number_integer() ? static_cast<int>(it->get<std::int64_t>()) : 0;
}

}  // namespace

// A null server is ignored. The page is reloaded only while the world page is showing, but the
// install state is read for every selection so the play area can reflect it.
void PlatformLauncher::select_server(const app::ServerProfile* server) {
    if (!server) return;
    set_current_server(server);
    // A result stored for another world is dropped, so switching worlds never shows a different
    // world's last outcome.
    if (result_status_ && result_status_->first != server->id) result_status_.reset();
    if (discover_) discover_->set_selected(server->id);
    if (catalogue_) catalogue_->set_selected(server->id);
    remember_selection(*server);
    if (current_page_ == "world") load_world_page();
    read_install_state(*server);
    refresh_selection();
}

// The config is copied before remember_world and compared after it, so the file is written only
// when the remembered world actually changed.
void PlatformLauncher::remember_selection(const app::ServerProfile& world) {
    core::Json& config = mutable_config();
    const core::Json before = config;
    app::remember_world(config, world.id);
    if (config != before) guarded("KORVA Launcher", [this] { save_config(); });
}

void PlatformLauncher::refresh_selection() {
    const app::ServerProfile* world = current_server();
    if (!world || !world_page_) return;
    show_world_status(*world);
    refresh_play_area();
}

// current and maximum are written only when a live check for the world exists. On nullopt the
// caller's values are left as they were.
std::optional<std::string> PlatformLauncher::live_status_of(const std::string& world_id, int& current,
                                                            int& maximum) const {
    auto it = server_states().find(world_id);
    if (it == server_states().end()) return std::nullopt;
    current = static_cast<int>(it->second.players);
    maximum = static_cast<int>(it->second.maximum);
    return it->second.reachable ? "online" : "unavailable";
}

// Precedence runs maintenance, then closed, then coming soon, then the live check, then the feed's
// status, and finally "unavailable". Access restrictions therefore hide even a reachable server's
// player count.
void PlatformLauncher::show_world_status(const app::ServerProfile& world) {
    const std::string mode = play::access_mode(play::access_entry(build_access(), world.id));
    int current = 0;
    int maximum = 0;
    if (mode == "MAINTENANCE") return world_page_->set_server_status("maintenance");
    if (mode == "CLOSED") return world_page_->set_server_status("closed");
    if (coming_soon(world)) return world_page_->set_server_status("development");
    if (std::optional<std::string> live = live_status_of(world.id, current, maximum))
        return world_page_->set_server_status(qs(*live), current, maximum);
    if (auto item = remote_state_.find(world.id); item != remote_state_.end())
        return world_page_->set_server_status(qs(core::string_or(item->second, "status", "unavailable")),
                                              count_of(item->second, "players"), count_of(item->second, "maxPlayers"));
    world_page_->set_server_status("unavailable");
}

// Two paths. While an operation runs on this world and no game runs here, the stored operation
// state is replayed as it is. Otherwise the button is worked out by world_play_state from access,
// sign-in and the install snapshot.
void PlatformLauncher::refresh_play_area() {
    const app::ServerProfile* world = current_server();
    if (!world || !world_page_) return;
    QPushButton* button = world_page_->play();
    QProgressBar* bar = world_page_->progress();
    QLabel* line = world_page_->client_status();
    // Compares pointers, so the running world must be the same profile object as the current
    // selection.
    const bool game_here = running_world() == world && game_process() && game_process()->running();
    const bool worked_on = operation_ && operation_->world_id == world->id;
    if (worked_on && !game_here) {
        // The operation under way keeps what it last showed, whichever pages came between.
        button->setText(operation_->label.isEmpty() ? "ПОДГОТОВКА…" : operation_->label);
        button->setEnabled(false);
        const auto [maximum, value] = scaled_progress(operation_->done, operation_->total);
        bar->setMaximum(maximum);
        bar->setValue(value);
        // The bar stays hidden until the operation reports a positive total.
        bar->setVisible(operation_->total > 0);
        if (!operation_->status.isEmpty()) line->setText(operation_->status);
        return;
    }
    bar->hide();
    WorldPlayInputs inputs;
    inputs.access = play::access_entry(build_access(), world->id);
    inputs.coming_soon = coming_soon(*world);
    inputs.signed_in = account_profile().has_value();
    inputs.snapshot = install_snapshot(world->id);
    inputs.busy = worked_on;
    inputs.game_running = game_here;
    const WorldPlayState state = world_play_state(inputs);
    button->setText(state.label);
    button->setEnabled(state.enabled);
    // Status line priority: the running game's operation status, then the world's stored result,
    // then the line from world_play_state. If none of these applies, the label keeps its old text.
    if (game_here && worked_on && !operation_->status.isEmpty())
        line->setText(operation_->status);
    else if (result_status_ && result_status_->first == world->id)
        line->setText(result_status_->second);  // what the last operation on the world ended with
    else if (state.status_line)
        line->setText(*state.status_line);
}

// Returns nullopt both for a world never read and for a record whose snapshot has not arrived yet.
std::optional<InstallSnapshot> PlatformLauncher::install_snapshot(const std::string& world_id) const {
    auto it = install_.find(world_id);
    return it == install_.end() ? std::nullopt : it->second.snapshot;
}

// ---- delivery state workers ----

void PlatformLauncher::read_install_state(const app::ServerProfile& world) {
    // operator[] creates an empty record on first use. A new read is skipped while one is in
    // flight, while the world is busy, or while an operation works on it, so the disk is not read
    // mid-update.
    InstallRecord& record = install_[world.id];
    if (record.reading || world_busy(world.id) || (operation_ && operation_->world_id == world.id)) return;
    run_state_worker(world, StateWork::read_and_audit);
}

void PlatformLauncher::mark_delivery(const app::ServerProfile& world, bool running) {
    run_state_worker(world, running ? StateWork::mark_running : StateWork::mark_stopped);
}

// If the instance directory cannot be found, a FAILED snapshot is stored straight away. In that
// case the generation is not bumped and nothing is refreshed or emitted.
void PlatformLauncher::run_state_worker(const app::ServerProfile& world, StateWork work) {
    fs::path game_dir;
    try {
        game_dir = instance_dir_for(world);
    } catch (const std::exception& error) {
        InstallSnapshot failed;
        failed.state = InstallState::FAILED;
        failed.error = error.what();
        InstallRecord& record = install_[world.id];
        record.snapshot = failed;
        return;
    }
    InstallRecord& record = install_[world.id];
    // Each request gets a new generation. apply_install_state and apply_audit drop results whose
    // generation no longer matches, so only the latest request's answer lands.
    const unsigned generation = ++record.generation;
    // Only a read keeps the record marked as reading. A mark request clears the flag, so a read
    // can be started again afterwards.
    record.reading = work == StateWork::read_and_audit;
    play::UpdaterFactory factory = services().updater;
    // Everything the worker needs is captured by value. The record itself is only touched later,
    // inside the callbacks delivered back to this object.
    workers_.start([this, factory, game_dir, id = world.id, generation, work](const WorkerSet::Handle& handle) {
        InstallSnapshot snapshot;
        bool damaged = false;
        try {
            // Making the updater settles an interrupted update of the directory first.
            std::unique_ptr<play::PackUpdater> updater = factory(
                game_dir, [](const std::string&) {}, {}, {}, id);
            if (work != StateWork::read_and_audit) updater->mark_running(work == StateWork::mark_running);
            if (work == StateWork::mark_repair) updater->set_delivery(InstallState::REPAIR_REQUIRED);
            snapshot = updater->delivery_snapshot();
            const bool installed = !updater->installed_version().empty();
            // The delivery state says not installed, but a version is on disk. The read records
            // the install as READY and takes the snapshot again.
            if (work == StateWork::read_and_audit && snapshot.state == InstallState::NOT_INSTALLED && installed) {
                updater->set_delivery(InstallState::READY);
                snapshot = updater->delivery_snapshot();
            }
            // A ready install is delivered twice: first a non-final answer so the play area
            // updates at once, then the final one after the slow audit. reading stays true between
            // the two.
            if (work == StateWork::read_and_audit && snapshot.state == InstallState::READY && installed) {
                // The first answer comes before the audit, which hashes every managed file.
                handle.deliver(
                    this, [this, id, generation, snapshot] { apply_install_state(id, generation, snapshot, false); });
                // When the worker set is stopping, the audit is skipped and no final answer is
                // delivered.
                if (handle.stopping()) return;
                const delivery::AuditReport report = updater->audit_managed_files();
                // Any missing or changed managed file counts as damage.
                damaged = !report.missing.empty() || !report.changed.empty();
            }
        } catch (const std::exception& error) {
            // Any failure replaces the snapshot with a fresh one that has state FAILED and the
            // error text, discarding partial data.
            snapshot = {};
            snapshot.state = InstallState::FAILED;
            snapshot.error = error.what();
        }
        handle.deliver(this, [this, id, generation, snapshot, damaged] {
            apply_install_state(id, generation, snapshot, true);
            if (damaged) apply_audit(id, generation);
        });
    });
}

// A stale generation is ignored entirely. Only a final answer clears reading. install_state_ready
// is emitted for every accepted answer, both the early one and the final one.
void PlatformLauncher::apply_install_state(const std::string& world_id, unsigned generation,
                                           const InstallSnapshot& snapshot, bool final) {
    InstallRecord& record = install_[world_id];
    if (record.generation != generation) return;  // a later read or mark has been asked for
    record.snapshot = snapshot;
    if (final) record.reading = false;
    if (current_server() && current_server()->id == world_id) refresh_play_area();
    emit install_state_ready(qs(world_id));
}

// Downgrades the stored snapshot from READY to REPAIR_REQUIRED, then persists that through a
// mark_repair worker. That worker bumps the generation, so any later answer from the auditing run
// is dropped.
void PlatformLauncher::apply_audit(const std::string& world_id, unsigned generation) {
    // Applied only when nothing has happened to the world since the audit began.
    InstallRecord& record = install_[world_id];
    if (record.generation != generation || world_busy(world_id) || (operation_ && operation_->world_id == world_id))
        return;
    if (!record.snapshot || record.snapshot->state != InstallState::READY) return;
    record.snapshot->state = InstallState::REPAIR_REQUIRED;
    if (const app::ServerProfile* world = world_by_id(world_id)) run_state_worker(*world, StateWork::mark_repair);
    if (current_server() && current_server()->id == world_id) refresh_play_area();
}

// ---- statuses and access ----

void PlatformLauncher::server_checked(const QString& world_id, bool reachable, qint64 players, qint64 maximum) {
    // The rail state follows the same order as show_world_status: maintenance, closed, then
    // reachability. For example, a reachable world under MAINTENANCE still shows "maintenance".
    const std::string id = world_id.toStdString();
    record_live_status(id, ServerState{reachable, players, maximum});
    const std::string mode = play::access_mode(play::access_entry(build_access(), id));
    const QString state = mode == "MAINTENANCE" ? "maintenance"
                          : mode == "CLOSED"    ? "closed"
                          : reachable           ? "online"
                                                : "unavailable";
    push_rail_status(id, state, static_cast<int>(players), static_cast<int>(maximum));
    discover_->update_status(id, reachable, static_cast<int>(players), static_cast<int>(maximum));
    catalogue_->update_status(id, reachable, static_cast<int>(players), static_cast<int>(maximum));
    if (current_server() && current_server()->id == id) refresh_selection();
    bool any = false;
    // The network line reads as available if any checked world is reachable, counting every stored
    // check, not just this one.
    for (const auto& [checked, status] : server_states()) any = any || status.reachable;
    status_bar_->network()->setText(any ? "● СЕРВИСЫ ДОСТУПНЫ" : "● СТАТУС НЕДОСТУПЕН");
}

// An access document that is not an object leaves the tiles and the rail as they were.
void PlatformLauncher::build_access_ready(const core::Json& access) {
    Launcher::build_access_ready(access);
    if (!access.is_object()) return;
    for (WorldTile* tile : catalogue_->tiles()) {
        const core::Json* entry = play::access_entry(build_access(), tile->view().id());
        tile->set_access(qs(play::access_mode(entry)), play::access_allowed(entry));
    }
    apply_access_to_rail();
}

// Only restricted or in-development worlds get a status here, with zero players. Other worlds keep
// whatever the live checks or the feed last set.
void PlatformLauncher::apply_access_to_rail() {
    for (const services::WorldView& view : views_) {
        const std::string mode = play::access_mode(play::access_entry(build_access(), view.id()));
        if (mode == "MAINTENANCE")
            push_rail_status(view.id(), "maintenance", 0, 0);
        else if (mode == "CLOSED")
            push_rail_status(view.id(), "closed", 0, 0);
        else if (coming_soon(view.server))
            push_rail_status(view.id(), "development", 0, 0);
    }
}

// The last status of each world is cached so apply_remote_content can show it again after a title
// change.
void PlatformLauncher::push_rail_status(const std::string& world_id, const QString& state, int current, int maximum) {
    rail_status_[world_id] = {state, {current, maximum}};
    rail_->set_status(qs(world_id), state, current, maximum);
}

// ---- the world feed ----

void PlatformLauncher::refresh_remote_content() {
    // With no feed URL configured, no fetch is started.
    if (remote_->feed_url().empty()) return;
    // Only a raw pointer to remote_ is captured, so the worker relies on that object outliving it.
    // A failed fetch delivers nothing.
    workers_.start([this, remote = remote_.get()](const WorkerSet::Handle& handle) {
        services::RemoteWorlds content;
        try {
            content = remote->fetch();
        } catch (const std::exception&) {
            return;  // the cached or built-in presentation stays
        }
        handle.deliver(this, [this, content] { emit remote_content_ready(content); });
    });
}

// A failed apply leaves both views_ and remote_state_ unchanged. After a successful apply,
// remote_state_ is kept even when the views turn out equal, so show_world_status sees the new feed
// statuses.
void PlatformLauncher::apply_remote_content(const services::RemoteWorlds& content) {
    std::vector<services::WorldView> views;
    try {
        views = remote_->apply(views_, content);
    } catch (const std::exception&) {
        return;  // content that cannot be applied changes nothing, as a failed fetch does
    }
    remote_state_ = content;
    if (views == views_) return;
    views_ = std::move(views);
    for (const services::WorldView& view : views_) {
        auto button = rail_->buttons().find(qs(view.id()));
        if (button == rail_->buttons().end()) continue;
        // A status known already is shown again with the new title; otherwise it is on its way.
        button->second->setAccessibleName(qs(view.title));
        if (auto known = rail_status_.find(view.id()); known != rail_status_.end())
            rail_->set_status(qs(view.id()), known->second.first, known->second.second.first,
                              known->second.second.second);
        else
            button->second->set_tooltip(qs(view.title) + "\nСтатус загружается отдельно");
    }
    // Every world gets its feed status. A world missing from the feed gets an empty object, which
    // set_remote_status ignores.
    for (const services::WorldView& view : views_) {
        auto item = content.find(view.id());
        set_remote_status(view.id(), item == content.end() ? core::Json::object() : item->second);
    }
    if (const app::ServerProfile* current = current_server()) {
        // Clearing world_page_world_ makes load_world_page rebuild the page with the new titles
        // instead of treating it as already loaded.
        if (world_page_world_ == current->id) {
            world_page_world_.clear();
            if (current_page_ == "world") load_world_page();
        }
        refresh_selection();
    }
}

// A live check always takes priority: once server_states has the world, feed statuses are ignored.
// Empty or non-object items are skipped too.
void PlatformLauncher::set_remote_status(const std::string& world_id, const core::Json& item) {
    if (!item.is_object() || item.empty() || server_states().count(world_id)) return;
    const QString status = qs(core::string_or(item, "status", "unavailable"));
    const int players = count_of(item, "players");
    const int maximum = count_of(item, "maxPlayers");
    push_rail_status(world_id, status, players, maximum);
    // The discover page and the catalogue get a plain reachable flag, true only for the exact
    // status "online".
    discover_->update_status(world_id, status == "online", players, maximum);
    catalogue_->update_status(world_id, status == "online", players, maximum);
}

}  // namespace korva::ui::platform
