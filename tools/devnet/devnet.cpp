/*
 * Builds the whole local network inside one Devnet object. The constructor makes the data folder
 * owner-only and creates a TLS bench whose host names resolve through ADDRESS_SLOTS. It then
 * attaches the account service, control plane, pack hosts, Modrinth, game mirror, update service,
 * player counts and world feed to those hosts, and starts one ping responder per world that has an
 * address. Last, it writes network.json with the CA file, every pin and both public keys. Services
 * owns all of it, and its member order sets the order of destruction; the public methods mostly
 * forward to those members.
 */
#include "devnet/devnet.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "app/catalog.h"
#include "app/deployment.h"
#include "core/atomic_files.h"
#include "core/environment.h"
#include "core/json.h"
#include "core/transport_options.h"
#include "devnet/account_service.h"
#include "devnet/control_plane.h"
#include "devnet/game_build.h"
#include "devnet/modrinth_service.h"
#include "devnet/pack_service.h"
#include "devnet/ping_responder.h"
#include "devnet/player_counts.h"
#include "devnet/update_service.h"
#include "devnet/world_feed.h"
#include "launch/ping_protocol.h"
#include "support/game_mirror.h"
#include "support/loader_installer_fixture.h"
#include "support/tls_bench.h"

namespace korva::devnet {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Every name the stand-in answers for, with its place in the address range: the network's own
// hosts, the game's download hosts from 10 on in the mirror's order, the game servers from 20 on.
// The game servers' names are pinned like the hosts, so the launcher's status pings reach the
// stand-in too.
std::map<std::string, int> address_slots() {
    // The server entries keep only the host part of each world address, because a slot belongs to
    // a host name and not to a port.
    std::map<std::string, int> places = {
        {std::string(app::deployment::PRIMARY_SERVICE_HOST), 1},
        {std::string(app::deployment::PUBLIC_SITE_HOST), 2},
        {"releases.korva.example", 3},
        {"cdn.korva.example", 4},
        {MODRINTH_API_HOST, 5},
        {MODRINTH_CDN_HOST, 6},
        {launch::parse_server_address(app::deployment::MAIN_WORLD_SERVER).host, 20},
        {launch::parse_server_address(app::deployment::BUILDING_WORLD_SERVER).host, 21},
    };
    int slot = 10;
    // Mirror hosts take consecutive slots from 10 in MIRROR_HOSTS order; operator[] means a mirror
    // name equal to a fixed host would replace that host's slot.
    for (const char* name : test::MIRROR_HOSTS) places[name] = slot++;
    return places;
}

// This is computed once at static initialisation and consulted by plan_address for every bench
// host, pin and game server.
const std::map<std::string, int> ADDRESS_SLOTS = address_slots();

// Hands every request `host` answers to `log` as "status METHOD https://name/path"; an empty
// `log` stays quiet.
void log_requests(test::TlsHost& host, const std::string& name, const std::function<void(const std::string&)>& log) {
    // Without a sink no logger is installed at all, so a quiet run adds no work per request.
    if (!log) return;
    // The lambda holds copies of log and name, so it does not depend on the caller's strings after
    // this returns.
    host.server().set_logger([log, name](const httplib::Request& req, const httplib::Response& res) {
        log(std::to_string(res.status) + " " + req.method + " https://" + name + req.path);
    });
}

// mode and message feed the account service's access list, feed_status feeds both the catalogue
// and the world feed, accent feeds the feed, and max_players feeds the player counts.
struct WorldPlan {
    std::string mode;  // build access
    std::string message;
    std::string feed_status;
    std::string accent;
    std::int64_t max_players;
};

// One world closed and one in maintenance, so the launcher's refusals can be seen too.
const std::map<std::string, WorldPlan> WORLD_PLANS = {
    {"main", {"OPEN", "", "online", "#d9a441", 120}},
    {"building", {"OPEN", "", "online", "#6fb3d2", 60}},
    {"mossglen", {"CLOSED", "Мир закрыт до открытия сезона.", "closed", "#7fbf6a", 80}},
    {"duskmoore", {"MAINTENANCE", "Идут технические работы.", "maintenance", "#b07ad9", 80}},
    {"tech", {"OPEN", "", "development", "#e0703c", 80}},
};

// The game for every version the served worlds name, and each world's loader: Fabric from its
// meta and Maven hosts, NeoForge as an installer (with its digest) whose processor runs on the
// player's machine. Every loader starts the stand-in's own game.
void publish_game(test::GameMirror& mirror, const GameJars& jars, std::vector<const app::ServerProfile*> worlds) {
    // The set makes each game version publish once even when several worlds share it, while the
    // loader is still published per world.
    std::set<std::string> versions;
    for (const app::ServerProfile* world : worlds) {
        if (versions.insert(world->minecraft_version).second) {
            test::VersionSpec version;
            version.id = world->minecraft_version;
            version.client_jar = jars.client;
            version.main_class = GAME_MAIN_CLASS;
            mirror.publish_version(version);
        }
        if (world->loader == "fabric") {
            mirror.publish_fabric(world->minecraft_version, world->loader_version,
                                  test::LoaderSpec{jars.loader, LOADER_MAIN_CLASS});
        } else if (world->loader == "neoforge") {
            // The NeoForge installer is built against the mirror for this version and loader
            // version, then published under the same flavor.
            const test::LoaderFlavor flavor = test::neoforge_flavor(world->minecraft_version, world->loader_version);
            const std::string installer = test::loader_installer(
                mirror, flavor, test::InstallerSpec{jars.neoforge_loader, NEOFORGE_LOADER_MAIN_CLASS});
            test::publish_loader_installer(mirror, flavor, installer);
        } else if (world->loader != "vanilla") {
            throw std::runtime_error("the stand-in serves no " + world->loader + " loader for " + world->id);
        }
    }
}

// "https://host/path" -> host and path.
std::pair<std::string, std::string> split_url(const std::string& url) {
    const std::string scheme = "https://";
    const std::size_t slash = url.find('/', scheme.size());
    return {url.substr(scheme.size(), slash - scheme.size()), url.substr(slash)};
}

}  // namespace

// Projects and their servers are searched in catalog order and the first id match wins, so a
// duplicate id in a later project is never returned.
const app::ServerProfile& built_in_world(const std::string& id) {
    for (const app::Project& project : app::DEFAULT_PROJECTS)
        for (const app::ServerProfile& server : project.servers)
            if (server.id == id) return server;
    throw std::runtime_error("no built-in world " + id);
}

fs::path default_data_dir() {
    // A variable that is set but empty is treated like an unset one, for both XDG_DATA_HOME and
    // HOME.
    if (auto data = core::env("XDG_DATA_HOME"); data && !data->empty()) return fs::path(*data) / "korva-devnet";
    if (auto home = core::env("HOME"); home && !home->empty())
        return fs::path(*home) / ".local" / "share" / "korva-devnet";
    throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set: pass a data folder");
}

struct Devnet::Services {
    DevnetOptions options;
    fs::path network_file;
    // Every name the bench or a game server asks for must be listed in ADDRESS_SLOTS. The address
    // is the prefix text with the slot number appended, so slot 21 gives the prefix followed by
    // "21".
    std::string plan_address(const std::string& name) const {
        auto slot = ADDRESS_SLOTS.find(name);
        if (slot == ADDRESS_SLOTS.end()) throw std::runtime_error("the stand-in has no address for " + name);
        return options.address_prefix + std::to_string(slot->second);
    }

    // The hosts stop before anything their handlers use goes away; the bench itself goes last,
    // after the services that keep references to its hosts.
    ~Services() {
        if (bench) bench->stop();
    }
    std::unique_ptr<test::TlsBench> bench;
    // Members go in reverse order: the game servers stop before anything their handlers use.
    std::unique_ptr<PlayerCounts> counts;
    std::unique_ptr<AccountService> accounts;
    std::unique_ptr<ControlPlane> control_plane;
    std::unique_ptr<PackService> packs;
    std::unique_ptr<ModrinthService> modrinth;
    std::unique_ptr<test::GameMirror> mirror;
    std::unique_ptr<WorldFeed> feed;
    std::unique_ptr<UpdateService> updates;
    std::vector<GameServer> servers;
    std::vector<std::unique_ptr<PingResponder>> responders;
};

// The order of construction matters. Accounts exist before the control plane that uses them,
// counts exist before the feed and the status lambdas that read them, and every service exists
// before the network file names its keys.
Devnet::Devnet(DevnetOptions options) : services_(std::make_unique<Services>()) {
    Services& s = *services_;
    s.options = std::move(options);
    if (s.options.data_dir.empty()) s.options.data_dir = default_data_dir();
    const fs::path& data = s.options.data_dir;
    fs::create_directories(data);
    // replace leaves exactly the owner's read, write and execute bits, so a folder that already
    // existed loses any group or other access. The folder holds the CA and the demo passwords.
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);

    s.bench =
        std::make_unique<test::TlsBench>(data / "ca", [&s](const std::string& name) { return s.plan_address(name); });
    // Each host made through this helper gets request logging; hosts that come from elsewhere need
    // logging attached separately.
    auto host = [&](const std::string& name) -> test::TlsHost& {
        test::TlsHost& added = s.bench->add_host(name);
        log_requests(added, name, s.options.log);
        return added;
    };
    test::TlsHost& service = host(std::string(app::deployment::PRIMARY_SERVICE_HOST));
    test::TlsHost& site = host(std::string(app::deployment::PUBLIC_SITE_HOST));
    test::TlsHost& releases = host("releases.korva.example");
    test::TlsHost& cdn = host("cdn.korva.example");

    std::vector<WorldAccess> access;
    for (const auto& [id, plan] : WORLD_PLANS) access.push_back({id, plan.mode, plan.message});
    // load_demo_accounts may throw for an unusable accounts.json, which aborts the whole
    // constructor.
    s.accounts = std::make_unique<AccountService>(service, load_demo_accounts(data), access);
    std::vector<Json> catalogue_worlds;
    // Official worlds without a plan still appear in the catalogue, with the status "offline".
    for (const std::string& id : app::official_world_ids()) {
        const app::ServerProfile& world = built_in_world(id);
        catalogue_worlds.push_back(
            Json{{"id", id},
                 {"title", world.name},
                 {"status", WORLD_PLANS.contains(id) ? WORLD_PLANS.at(id).feed_status : "offline"},
                 {"pageUrl", "https://" + std::string(app::deployment::PUBLIC_SITE_HOST) + "/worlds/" + id}});
    }
    s.control_plane = std::make_unique<ControlPlane>(service, *s.accounts, data, std::move(catalogue_worlds));

    const app::ServerProfile& main = built_in_world(FILE_FORM_WORLD);
    const app::ServerProfile& building = built_in_world(ARCHIVE_FORM_WORLD);
    // The pack hosts and paths come from the built-in catalog's manifest URLs, so the packs are
    // served exactly where the launcher's catalog points.
    auto [main_host, main_path] = split_url(main.manifest_url);
    auto [building_host, building_path] = split_url(building.manifest_url);
    s.packs = std::make_unique<PackService>(
        PackHosts{s.bench->host(main_host), main_path, s.bench->host(building_host), building_path, cdn, releases},
        PackWorlds{main.address, building.address, main.minecraft_version, main.loader, main.loader_version},
        s.options.pack_bytes_per_second);
    // Release 1 is published at start, and publish_release moves on from there.
    s.packs->publish(1);

    s.modrinth = std::make_unique<ModrinthService>(host(MODRINTH_API_HOST), host(MODRINTH_CDN_HOST));

    s.mirror = std::make_unique<test::GameMirror>(*s.bench);
    // The mirror's hosts are looked up on the bench and not made through the host helper, so their
    // logging is attached here after the mirror exists.
    for (const char* name : test::MIRROR_HOSTS) log_requests(s.bench->host(name), name, s.options.log);
    // game_jars reads the jars from the build folder and throws when one is missing, which fails
    // start-up.
    publish_game(*s.mirror, game_jars(), {&main, &building});

    std::map<std::string, std::int64_t> maxima;
    std::vector<FeedWorld> feed_worlds;
    for (const std::string& id : app::official_world_ids()) {
        auto plan = WORLD_PLANS.find(id);
        // Only planned worlds get a player maximum and a feed entry.
        if (plan == WORLD_PLANS.end()) continue;
        maxima[id] = plan->second.max_players;
        feed_worlds.push_back({id, built_in_world(id).name, plan->second.feed_status, plan->second.accent});
    }
    s.updates = std::make_unique<UpdateService>(service, site, data, s.options.launcher_executable);
    s.counts = std::make_unique<PlayerCounts>(maxima);
    s.feed = std::make_unique<WorldFeed>(site, feed_worlds, *s.counts, data / "pictures");

    for (const std::string& id : app::official_world_ids()) {
        const app::ServerProfile& world = built_in_world(id);
        // A world with no address gets no ping responder and no GameServer entry.
        if (world.address.empty()) continue;
        launch::ServerAddress address = launch::parse_server_address(world.address);
        const std::string ip = s.plan_address(address.host);
        // id, name and version are copied into the lambda, while counts is read through s on every
        // ping, so each status answer shows the current online count.
        auto status = [&s, id, name = world.name, version = world.minecraft_version]() {
            Count count = s.counts->of(id);
            return Json{{"version", Json{{"name", version}, {"protocol", launch::STATUS_PROTOCOL_VERSION}}},
                        {"players", Json{{"max", count.max}, {"online", count.online}}},
                        {"description", Json{{"text", name + " — локальная сеть разработки"}}}};
        };
        s.responders.push_back(std::make_unique<PingResponder>(ip, address.port, status));
        // listen joins the planned IP with the port taken from the catalog's address, and address
        // keeps the catalog's own text.
        s.servers.push_back({id, world.address, ip + ":" + std::to_string(address.port)});
    }

    // The file a development build of the launcher reads: the CA and every pin.
    core::TransportOptions transport = s.bench->transport();
    Json hosts = Json::object();
    // Bench pins come first, then one entry per game-server host name. A name that is already
    // pinned gets the same planned address again.
    for (const auto& [name, address] : transport.pins) hosts[name] = address;
    for (const GameServer& server : s.servers) {
        std::string name = launch::parse_server_address(server.address).host;
        hosts[name] = s.plan_address(name);
    }
    s.network_file = data / "network.json";
    const CatalogueKey& key = s.control_plane->key();
    const SigningKey& release_key = s.updates->key();
    // fs::absolute lets a relative data folder still give the launcher a CA path that works from
    // its own working directory.
    core::atomic_json(s.network_file,
                      Json{{"caFile", fs::absolute(s.bench->ca_file()).string()},
                           {"hosts", hosts},
                           {"catalogueKey", Json{{"keyId", key.key_id}, {"publicKey", key.public_key}}},
                           {"releaseKey", Json{{"keyId", release_key.key_id}, {"publicKey", release_key.public_key}}},
                           {"selfUpdate", Json{{"packaged", s.options.packaged_launcher}}},
                           // The stand-in has the control plane a player channel keeps hidden.
                           {"features", Json{{"controlCenter", true}}}});
}

// The destructor is defaulted here, where Services is a complete type, so unique_ptr can destroy
// it.
Devnet::~Devnet() = default;

const fs::path& Devnet::network_file() const {
    return services_->network_file;
}

const std::vector<DemoAccount>& Devnet::accounts() const {
    return services_->accounts->accounts();
}

std::optional<std::string> Devnet::redeem_ticket(const std::string& ticket) {
    return services_->accounts->redeem_ticket(ticket);
}

int Devnet::release() const {
    return services_->packs->release();
}

// The catalogue is signed again and the next launcher release offered before the pack release
// advances, and the new pack release number is returned.
int Devnet::publish_release() {
    services_->control_plane->publish_catalogue();
    services_->updates->publish();
    return services_->packs->publish_next();
}

std::string Devnet::launcher_release() const {
    return services_->updates->version();
}

std::int64_t Devnet::catalogue_sequence() const {
    return services_->control_plane->catalogue_sequence();
}

std::string Devnet::catalogue_url() const {
    // The URL is built from the constant host and path, without asking the control plane.
    return "https://" + std::string(app::deployment::PRIMARY_SERVICE_HOST) + CATALOGUE_PATH;
}

std::string Devnet::publish_mod_update() {
    return services_->modrinth->publish_update();
}

const ModrinthService& Devnet::modrinth() const {
    return *services_->modrinth;
}

// This goes through the built-in catalog, so any unknown id throws.
std::string Devnet::manifest_url(const std::string& world_id) const {
    return built_in_world(world_id).manifest_url;
}

std::string Devnet::feed_url() const {
    return services_->feed->url();
}

const std::vector<GameServer>& Devnet::game_servers() const {
    return services_->servers;
}

}  // namespace korva::devnet
