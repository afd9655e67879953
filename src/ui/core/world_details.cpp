/*
 * Turns a world's catalog entry, its access entry and its last server check into the texts, colour
 * and play-button state the window shows. Also holds small text helpers for the loader name, the
 * progress bar values and the installed build.
 */
#include "ui/core/world_details.h"

#include <algorithm>
#include <climits>

#include "play/access_rules.h"

namespace korva::ui {

namespace {
constexpr const char* AMBER = "#fbbf24";
constexpr const char* GREEN = "#4ade80";
constexpr const char* RED = "#f87171";
constexpr const char* GREY = "#94a3b8";
}  // namespace

WorldDetails world_details(const app::ServerProfile& world, const core::Json* access, const ServerState* state) {
    WorldDetails d;
    const std::string mode = play::access_mode(access);
    const bool allowed = play::access_allowed(access);
    const bool coming_soon = world.visibility == "coming_soon";
    d.players = "—";
    // The order decides the server line: a closed or maintenance mode beats coming_soon, which
    // beats the server check. When no check has run yet, the line is grey.
    if (mode == "CLOSED" || mode == "MAINTENANCE") {
        d.server_line = mode == "MAINTENANCE" ? "●  ТЕХНИЧЕСКИЕ РАБОТЫ" : "●  СБОРКА ЗАКРЫТА";
        if (allowed) d.server_line += " • ДОСТУП РАЗРЕШЁН";
        d.colour = AMBER;
    } else if (coming_soon) {
        d.server_line = "●  СБОРКА ГОТОВИТСЯ";
        d.colour = AMBER;
    } else if (state) {
        d.server_line = state->reachable ? "●  СЕРВЕР РАБОТАЕТ" : "●  СЕРВЕР НЕДОСТУПЕН";
        d.colour = state->reachable ? GREEN : RED;
        if (state->reachable && state->maximum != 0)
            d.players = std::to_string(state->players) + " / " + std::to_string(state->maximum);
    } else {
        d.server_line = "●  ПРОВЕРКА СЕРВЕРА";
        d.colour = GREY;
    }

    if (coming_soon) {
        d.play = PlayLabel::coming_soon;
        d.play_enabled = false;
    }
    if (!coming_soon && allowed) {
        d.play = PlayLabel::play;
        d.play_enabled = true;
        if (mode == "CLOSED" || mode == "MAINTENANCE") d.status_line = "Административный доступ разрешён";
    } else if (!allowed) {
        d.play = PlayLabel::refused;
        d.play_enabled = false;
        d.status_line = play::access_message(access);
    }
    return d;
}

std::string loader_display_name(const std::string& loader) {
    if (loader == "neoforge") return "NeoForge";
    if (loader == "fabric") return "Fabric";
    if (loader == "vanilla") return "Vanilla";
    std::string name = loader;
    // Only an ASCII lower-case first letter is raised, so "quilt" becomes "Quilt" and an empty
    // loader stays empty.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - ('a' - 'A'));
    return name;
}

std::pair<int, int> scaled_progress(std::int64_t done, std::int64_t total) {
    std::int64_t maximum = std::max<std::int64_t>(total, 1);
    done = std::clamp<std::int64_t>(done, 0, maximum);
    // Example: done 2^31 of total 2^32 is halved twice, to 2^29 of 2^30. A total of 0 becomes a
    // maximum of 1, with done clamped to 0 or 1.
    while (maximum > INT_MAX) {
        maximum >>= 1;
        done >>= 1;
    }
    return {static_cast<int>(maximum), static_cast<int>(done)};
}

std::string installed_build_text(const std::string& version) {
    return version.empty() ? "Сборка: не установлена" : "Сборка " + version;
}

}  // namespace korva::ui
