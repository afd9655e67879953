/*
 * Turns the window's state into a single play-button decision. The rules are checked in a fixed
 * order, so the earlier rule wins. It also reads the memory and flag settings from the
 * configuration, with fallbacks.
 */
#include "play/play_checks.h"

#include "core/errors.h"
#include "play/access_rules.h"

namespace korva::play {

namespace {

PlayDecision act(PlayAction action) {
    PlayDecision decision;
    decision.action = action;
    return decision;
}

PlayDecision refuse(RefusalKind kind, std::string title, std::string text) {
    return {PlayAction::refuse, kind, std::move(title), std::move(text)};
}

}  // namespace

PlayDecision check_play(const PlayContext& c) {
    // A busy lock with no game means a launch or repair is already under way, so the click is
    // dropped; when there is a game, the next rule decides.
    if (c.launch_busy && !c.has_game) return act(PlayAction::ignore);
    // Stop is checked before every refusal, so a running game can always be stopped.
    if (c.has_game && c.game_running) return act(PlayAction::stop_game);
    if (!c.world) return refuse(RefusalKind::information, "KORVA Launcher", "Нет доступного сервера для запуска.");
    if (!c.signed_in)
        return {PlayAction::sign_in, RefusalKind::warning, "Вход в KORVA",
                "Сначала войдите в зарегистрированный аккаунт с Minecraft-ником."};
    if (c.world->visibility == "coming_soon")
        return refuse(RefusalKind::information, "KORVA Launcher", "Сборка ещё готовится к выпуску.");
    // A world with no access entry is never refused here; only an entry whose allowed flag is not
    // true is refused.
    if (c.access && !access_allowed(c.access))
        return refuse(RefusalKind::warning, "Доступ к сборке", access_message(c.access));
    if (below_memory_minimum(*c.world, c.memory_mb))
        return refuse(RefusalKind::warning, "Память Rivetholm", MEMORY_MINIMUM_TEXT);
    return act(PlayAction::start);
}

std::int64_t configured_memory(const core::Json& config) {
    // A missing memory entry, or one that whole_number rejects with ValueError, falls back to
    // DEFAULT_MEMORY_MB; other errors reach the caller.
    if (!config.is_object() || !config.contains("memory")) return DEFAULT_MEMORY_MB;
    try {
        return core::whole_number(config["memory"]);
    } catch (const ValueError&) {
        return DEFAULT_MEMORY_MB;
    }
}

bool configured_flag(const core::Json& config, const char* key, bool fallback) {
    if (!config.is_object()) return fallback;
    auto found = config.find(key);
    // A value that is present but not boolean, such as the string "true", also gives the fallback.
    return found != config.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

bool below_memory_minimum(const app::ServerProfile& world, std::int64_t memory_mb) {
    const std::int64_t minimum = app::required_world_memory_mb(world);
    // A minimum of zero or less means there is no requirement. For example, with a minimum of
    // 8192, a setting of 6144 is below it and 8192 is not.
    return minimum > 0 && memory_mb < minimum;
}

}  // namespace korva::play
