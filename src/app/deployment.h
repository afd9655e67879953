#pragma once
// The network's deployment values: host names and addresses that a deployment supplies.
// Until then they are placeholders under the reserved korva.example domain; nothing in the
// launcher or its tests contacts them.

#include <string_view>

namespace korva::app::deployment {

// The public web site: news, profile pages and the main world's modpack manifest.
inline constexpr std::string_view PUBLIC_SITE_HOST = "korva.example";
// The account, update and modpack service, and its staging twin.
inline constexpr std::string_view PRIMARY_SERVICE_HOST = "api.korva.example";
inline constexpr std::string_view STAGING_SERVICE_HOST = "staging-api.korva.example";
// The release-asset hosts that serve modpack archives and files.
inline constexpr std::string_view RELEASE_ASSET_HOSTS[] = {
    "releases.korva.example",
    "assets.korva.example",
    "cdn.korva.example",
};

// The game servers of the built-in worlds. The main world's server is a fixed address in
// production; its placeholder is a name, never a real or private address.
inline constexpr std::string_view MAIN_WORLD_SERVER = "rivetholm.play.korva.example:25698";
inline constexpr std::string_view BUILDING_WORLD_SERVER = "stonemer.korva.example";

// The management panel of the main world.
inline constexpr std::string_view PANEL_URL = "https://panel.korva.example";
inline constexpr std::string_view PANEL_SERVER_ID = "5e1a9c07";

}  // namespace korva::app::deployment
