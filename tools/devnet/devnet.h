#pragma once
// The local stand-in of the whole network, in one object: the account service and the control
// plane with its signed world catalogue, the modpack
// hosts, the game's download hosts, a small Modrinth, the world feed and a game server per world,
// each under the
// host name the launcher uses, pinned to a loopback address, with certificates from the
// stand-in's own CA. Starting it writes a development network file that points a development
// build of the launcher at it (KORVA_DEVNET_FILE).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/catalog.h"
#include "devnet/demo_accounts.h"

namespace korva::devnet {

class ModrinthService;
class UpdateService;

// The built-in worlds whose modpacks the stand-in serves: the file-form world and the
// archive-form one. Their game, loader and loader version are the ones the catalog names.
inline constexpr const char* FILE_FORM_WORLD = "main";
inline constexpr const char* ARCHIVE_FORM_WORLD = "building";

struct DevnetOptions {
    // The stand-in's own folder: CA and key, demo accounts, painted pictures.
    std::filesystem::path data_dir;
    // Hosts listen on this prefix followed by a small number per host ("127.42.0." -> 127.42.0.1, ...).
    std::string address_prefix = "127.42.0.";
    // Paces pack file downloads so their progress can be watched; 0 leaves them at full speed.
    std::int64_t pack_bytes_per_second = 0;
    // Receives one line per answered request; empty stays quiet.
    std::function<void(const std::string&)> log;
    // The launcher executable the stand-in's launcher releases are made of; empty makes releases
    // that can be checked and downloaded but not run.
    std::filesystem::path launcher_executable;
    // Whether the network file tells a development build to act as the packaged executable, so
    // it hands a downloaded release over to the update job and is replaced by it.
    bool packaged_launcher = false;
};

struct GameServer {
    std::string world_id;
    std::string address;  // "host:port" as the catalog names it
    std::string listen;   // "ip:port" where the stand-in answers
};

// A world of the launcher's built-in catalog; throws std::runtime_error for an unknown id.
const app::ServerProfile& built_in_world(const std::string& id);

// $XDG_DATA_HOME/korva-devnet, else ~/.local/share/korva-devnet.
std::filesystem::path default_data_dir();

class Devnet {
public:
    // Starts every service; throws std::runtime_error with the reason when one cannot start
    // (an address taken, no permission for port 443, a game jar missing from the build).
    explicit Devnet(DevnetOptions options);
    ~Devnet();
    Devnet(const Devnet&) = delete;
    Devnet& operator=(const Devnet&) = delete;

    // The development network file (in the data folder) and what it says.
    const std::filesystem::path& network_file() const;

    const std::vector<DemoAccount>& accounts() const;
    // The game name a ticket was issued to; each ticket answers once.
    std::optional<std::string> redeem_ticket(const std::string& ticket);

    // The modpack release both pack worlds serve now, and publishing the next one (which also
    // signs the world catalogue again with the next sequence number and offers the next
    // launcher release).
    int release() const;
    int publish_release();

    // The launcher release the update service offers now.
    std::string launcher_release() const;

    // The signed world catalogue of the stand-in's control plane: where it is served and the
    // sequence it has now.
    std::string catalogue_url() const;
    std::int64_t catalogue_sequence() const;

    // The stand-in's Modrinth, and a newer version of its minimap published there (its number).
    const ModrinthService& modrinth() const;
    std::string publish_mod_update();

    std::string manifest_url(const std::string& world_id) const;
    std::string feed_url() const;
    const std::vector<GameServer>& game_servers() const;

private:
    struct Services;
    std::unique_ptr<Services> services_;
};

}  // namespace korva::devnet
