// The window's decisions that need no window: what a press on play does, how build access is
// read, the details texts of a world and the progress bar's scaling.

#include <gtest/gtest.h>

#include <climits>

#include "ui/core/access_rules.h"
#include "ui/core/play_checks.h"
#include "ui/core/world_details.h"

namespace korva::ui::core {
namespace {

using korva::core::Json;

// Builds a bare profile whose name is "World " plus the id, so world("stonemer") is named "World
// stonemer"; visibility defaults to "public", and only the coming-soon worlds pass another value.
app::ServerProfile world(std::string id, std::string visibility = "public") {
    app::ServerProfile server;
    server.id = std::move(id);
    server.name = "World " + server.id;
    server.visibility = std::move(visibility);
    return server;
}

// Finds the first world across the default projects whose required memory is above zero, once,
// through a static initialised by the lambda. If no world has a minimum, it returns an empty
// profile, and the ASSERT_GT below stops the test before the memory cases run.
const app::ServerProfile* main_world() {
    static const app::ServerProfile server = [] {
        for (const app::Project& project : app::DEFAULT_PROJECTS)
            for (const app::ServerProfile& s : project.servers)
                if (app::required_world_memory_mb(s) > 0) return s;
        return app::ServerProfile{};
    }();
    return &server;
}

TEST(PlayChecks, EachRefusalInItsOrder) {
    const app::ServerProfile open = world("stonemer");
    const app::ServerProfile soon = world("duskmoore", "coming_soon");
    // The first entry carries a message, which the refusal must show verbatim; the second spells
    // its mode in upper case and has no message, so the generic refusal text applies.
    const Json closed = Json::parse(R"({"mode": "closed", "allowed": false, "message": "Закрыто до пятницы"})");
    const Json closed_silent = Json::parse(R"({"mode": "CLOSED", "allowed": false})");
    // Neither entry has `allowed`, so both are refused even when the mode is open, because only an
    // `allowed` of true grants access.
    const Json maintenance_no_flag = Json::parse(R"({"mode": "MAINTENANCE"})");
    const Json open_no_flag = Json::parse(R"({"mode": "open"})");
    // Maintenance with `allowed` true is the admin path: the mode is ignored and the game starts.
    const Json admin = Json::parse(R"({"mode": "maintenance", "allowed": true})");
    ASSERT_GT(app::required_world_memory_mb(*main_world()), 0);

    struct Case {
        const char* name;
        PlayContext context;
        PlayAction action;
        std::string title;
        std::string text;
    };
    // Memory defaults to 4096, which is enough for every world here, and a null access pointer
    // means the world has no access entry at all.
    auto ctx = [&](const app::ServerProfile* w, bool signed_in, const Json* access = nullptr,
                   std::int64_t memory = 4096) {
        PlayContext c;
        c.world = w;
        c.signed_in = signed_in;
        c.access = access;
        c.memory_mb = memory;
        return c;
    };
    // A busy launch without a game (installing) makes the press do nothing; adding a running game
    // turns it into a stop.
    PlayContext installing = ctx(&open, true);
    installing.launch_busy = true;
    PlayContext running = ctx(&open, true);
    running.launch_busy = true;
    running.has_game = true;
    running.game_running = true;
    // Unlike the installing case, this press is not ignored: with a game present but not running,
    // it falls through to the sign-in check.
    PlayContext exiting = ctx(&open, false);  // the game ended, its bookkeeping still runs
    exiting.launch_busy = true;
    exiting.has_game = true;

    // The order of cases encodes precedence. "signed out" uses a coming-soon world with closed
    // access yet expects sign-in, and "coming soon" carries closed access yet expects the
    // coming-soon text. So the launch state outranks sign-in, sign-in outranks visibility, and
    // visibility outranks access. Memory is checked only for main_world(): 3072 is refused, 4096
    // starts, and 1024 starts on a world without a minimum.
    const Case cases[] = {
        {"installing", installing, PlayAction::ignore, "", ""},
        {"running", running, PlayAction::stop_game, "", ""},
        {"exiting", exiting, PlayAction::sign_in, "Вход в KORVA",
         "Сначала войдите в зарегистрированный аккаунт с Minecraft-ником."},
        {"no world", ctx(nullptr, true), PlayAction::refuse, "KORVA Launcher", "Нет доступного сервера для запуска."},
        {"signed out", ctx(&soon, false, &closed), PlayAction::sign_in, "Вход в KORVA",
         "Сначала войдите в зарегистрированный аккаунт с Minecraft-ником."},
        {"coming soon", ctx(&soon, true, &closed), PlayAction::refuse, "KORVA Launcher",
         "Сборка ещё готовится к выпуску."},
        {"closed", ctx(&open, true, &closed), PlayAction::refuse, "Доступ к сборке", "Закрыто до пятницы"},
        {"closed without message", ctx(&open, true, &closed_silent), PlayAction::refuse, "Доступ к сборке",
         "Сборка временно недоступна."},
        {"maintenance without allowed", ctx(&open, true, &maintenance_no_flag), PlayAction::refuse, "Доступ к сборке",
         "Сборка временно недоступна."},
        {"open without allowed", ctx(&open, true, &open_no_flag), PlayAction::refuse, "Доступ к сборке",
         "Сборка временно недоступна."},
        {"admin in maintenance", ctx(&open, true, &admin), PlayAction::start, "", ""},
        {"memory below minimum", ctx(main_world(), true, nullptr, 3072), PlayAction::refuse, "Память Rivetholm",
         MEMORY_MINIMUM_TEXT},
        {"memory at minimum", ctx(main_world(), true, nullptr, 4096), PlayAction::start, "", ""},
        {"no minimum elsewhere", ctx(&open, true, nullptr, 1024), PlayAction::start, "", ""},
    };
    // SCOPED_TRACE adds the case name to every failed expectation inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayDecision d = check_play(c.context);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.text, c.text);
    }
}

TEST(AccessRules, OneReadingForDisplayAndLaunch) {
    // Each id tests one shape of entry: a non-object value ("f"), a string where a bool belongs
    // ("d"), a null `allowed` ("e"), and an empty object ("c").
    const Json access = Json::parse(R"({
        "a": {"mode": "maintenance", "allowed": true},
        "b": {"mode": "CLOSED"},
        "c": {},
        "d": {"allowed": "yes"},
        "e": {"mode": "OPEN", "allowed": null},
        "f": true,
        "g": {"mode": "open", "allowed": true}})");
    struct Case {
        const char* id;
        std::string mode;
        bool allowed;
    };
    // Access fails closed: only an `allowed` of true grants it, whatever the mode. A world
    // without an entry is open.
    for (const Case& c : {Case{"a", "MAINTENANCE", true}, Case{"b", "CLOSED", false}, Case{"c", "OPEN", false},
                          Case{"d", "OPEN", false}, Case{"e", "OPEN", false}, Case{"f", "OPEN", true},
                          Case{"g", "OPEN", true}, Case{"missing", "OPEN", true}}) {
        SCOPED_TRACE(c.id);
        // Modes come back upper-cased, and a missing mode reads as OPEN. The expectations for "f"
        // (a bare true) match those for a missing id, so a non-object entry reads like no entry.
        const Json* entry = access_entry(access, c.id);
        EXPECT_EQ(access_mode(entry), c.mode);
        EXPECT_EQ(access_allowed(entry), c.allowed);
        // The play button the details show and the launch check agree.
        app::ServerProfile w = world(c.id);
        PlayContext context;
        context.world = &w;
        context.signed_in = true;
        context.access = entry;
        // A null server state keeps the comparison about access alone, so play_enabled must match
        // exactly when check_play would start.
        EXPECT_EQ(world_details(w, entry, nullptr).play_enabled, check_play(context).action == PlayAction::start);
    }
    // An access document that is not an object yields no entry for any id.
    EXPECT_EQ(access_entry(Json::array(), "a"), nullptr);
}

TEST(WorldDetails, ServerLinePlayersAndPlayButton) {
    const app::ServerProfile open = world("stonemer");
    const app::ServerProfile soon = world("duskmoore", "coming_soon");
    // initial_build_access() stands for the state before the service answers. Its "main" entry
    // reads as maintenance without permission, per the first case below.
    const Json initial = initial_build_access();
    const Json admin = Json::parse(R"({"mode": "maintenance", "allowed": true})");
    // The mode is CLOSED but `allowed` is true, so access is still granted and only the server
    // line mentions the closure.
    const Json closed = Json::parse(R"({"mode": "CLOSED", "allowed": true})");
    // The expected "7 / 20" shows these read as online, seven players, twenty maximum. A maximum
    // of 0 shows "—" rather than "3 / 0".
    const ServerState up{true, 7, 20};
    const ServerState up_no_max{true, 3, 0};
    const ServerState down{false, 0, 0};
    struct Case {
        const char* name;
        const app::ServerProfile& world;
        const Json* access;
        const ServerState* state;
        std::string line;
        std::string colour;
        std::string players;
        PlayLabel play;
        bool enabled;
        std::optional<std::string> status;
    };
    const std::string held_back = "RIVETHOLM временно доступен только технической администрации.";
    // The access entry outranks the server state: the first case has an online server, yet shows
    // maintenance, hides the player count and disables play. A coming-soon world also hides
    // players. An offline or unchecked server still leaves play enabled, changing only the line
    // and its colour.
    const Case cases[] = {
        {"before the service answers", open, access_entry(initial, "main"), &up, "●  ТЕХНИЧЕСКИЕ РАБОТЫ", "#fbbf24",
         "—", PlayLabel::refused, false, held_back},
        {"admin access", open, &admin, nullptr, "●  ТЕХНИЧЕСКИЕ РАБОТЫ • ДОСТУП РАЗРЕШЁН", "#fbbf24", "—",
         PlayLabel::play, true, "Административный доступ разрешён"},
        {"closed but allowed", open, &closed, nullptr, "●  СБОРКА ЗАКРЫТА • ДОСТУП РАЗРЕШЁН", "#fbbf24", "—",
         PlayLabel::play, true, "Административный доступ разрешён"},
        {"coming soon", soon, nullptr, &up, "●  СБОРКА ГОТОВИТСЯ", "#fbbf24", "—", PlayLabel::coming_soon, false,
         std::nullopt},
        {"online", open, nullptr, &up, "●  СЕРВЕР РАБОТАЕТ", "#4ade80", "7 / 20", PlayLabel::play, true, std::nullopt},
        {"online without maximum", open, nullptr, &up_no_max, "●  СЕРВЕР РАБОТАЕТ", "#4ade80", "—", PlayLabel::play,
         true, std::nullopt},
        {"offline", open, nullptr, &down, "●  СЕРВЕР НЕДОСТУПЕН", "#f87171", "—", PlayLabel::play, true, std::nullopt},
        {"not checked yet", open, nullptr, nullptr, "●  ПРОВЕРКА СЕРВЕРА", "#94a3b8", "—", PlayLabel::play, true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldDetails d = world_details(c.world, c.access, c.state);
        EXPECT_EQ(d.server_line, c.line);
        EXPECT_EQ(d.colour, c.colour);
        EXPECT_EQ(d.players, c.players);
        EXPECT_EQ(d.play, c.play);
        EXPECT_EQ(d.play_enabled, c.enabled);
        EXPECT_EQ(d.status_line, c.status);
    }
    EXPECT_EQ(loader_display_name("neoforge"), "NeoForge");
    EXPECT_EQ(loader_display_name("fabric"), "Fabric");
    EXPECT_EQ(loader_display_name("vanilla"), "Vanilla");
    EXPECT_EQ(loader_display_name("forge"), "Forge");
    // An empty version string means no build is installed.
    EXPECT_EQ(installed_build_text(""), "Сборка: не установлена");
    EXPECT_EQ(installed_build_text("2.4.1"), "Сборка 2.4.1");
}

TEST(WorldDetails, ProgressOfManyGigabytesFitsTheBar) {
    const std::int64_t gib = 1LL << 30;
    struct Case {
        std::int64_t done, total;
        int maximum, value;
    };
    for (const Case& c :
         {Case{5, 10, 10, 5}, Case{0, 0, 1, 0}, Case{3, -1, 1, 1}, Case{INT_MAX, INT_MAX, INT_MAX, INT_MAX}}) {
        EXPECT_EQ(scaled_progress(c.done, c.total), std::make_pair(c.maximum, c.value));
    }
    // Three and six GiB exceed int, so both are scaled down. The ratio must stay within 1e-6 of
    // one half.
    auto [maximum, value] = scaled_progress(3 * gib, 6 * gib);
    EXPECT_GT(maximum, 0);
    EXPECT_LE(maximum, INT_MAX);
    EXPECT_NEAR(static_cast<double>(value) / maximum, 0.5, 1e-6);
    // An odd byte count past int's range: done equal to total must still fill the bar exactly,
    // with no rounding gap.
    auto [full_max, full] = scaled_progress(9 * gib + 7, 9 * gib + 7);
    EXPECT_EQ(full, full_max);
}

}  // namespace
}  // namespace korva::ui::core
