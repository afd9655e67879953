#pragma once
// How a world of the catalog is presented: title, short name, texts, a poster image or a looping
// video, and its colours. Built in for the network's worlds; a remote feed may override them.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/catalog.h"

namespace korva::services {

inline constexpr std::string_view DEFAULT_ACCENT = "#4aa8ff";
inline constexpr std::string_view DEFAULT_ACCENT_FOREGROUND = "#06111d";

struct WorldPresentation {
    std::string type = "image";  // "image" or "video"
    std::string image;
    std::string video;  // a local file or URL ending in .mp4 or .webm
    std::string poster;
    std::string fallback_image;

    // The same record, or ValueError with the player-facing reason.
    WorldPresentation validate() const;
    bool operator==(const WorldPresentation&) const = default;
};

struct WorldTheme {
    std::string accent = std::string(DEFAULT_ACCENT);
    std::string accent_foreground = std::string(DEFAULT_ACCENT_FOREGROUND);
    std::string text_mode = "light";  // "dark" or "light"
    double overlay_strength = 0.78;   // 0.45 to 0.92

    // Malformed colours fall back to their defaults; a bad text mode or strength throws ValueError.
    WorldTheme validate() const;
    bool operator==(const WorldTheme&) const = default;
};

struct WorldView {
    app::ServerProfile server;
    std::string title;
    std::string short_name;
    std::string season;
    std::string description;
    std::string category;
    WorldPresentation presentation;
    WorldTheme theme;

    const std::string& id() const { return server.id; }
    bool operator==(const WorldView&) const = default;
};

// True for "#" and exactly six hexadecimal digits.
bool is_hex_colour(std::string_view text);

// True when the path part of `url_or_path` ends in .mp4 or .webm, in any letter case.
bool is_video_path(std::string_view url_or_path);

using AssetPath = std::function<std::filesystem::path(std::string_view name)>;

// The built-in view of a catalog world; worlds outside the identity table get a generic one.
WorldView world_from_server(const app::ServerProfile& server, const AssetPath& asset_path);

}  // namespace korva::services
