// What a press on play does, decided before any job starts, and how build access is read.

#include <gtest/gtest.h>

#include "play/access_rules.h"
#include "play/play_checks.h"
#include "play/test_world.h"

namespace korva::play {
namespace {

using core::Json;

// Looks through the catalog's projects in order and keeps the first server whose required world
// memory is above zero. The static is filled once, so every call returns the same pointer. If no
// server qualifies, a default profile is returned and the assertion in the first test fails
// instead of the memory cases passing without testing anything.
const app::ServerProfile* main_world() {
    static const app::ServerProfile server = [] {
        for (const app::Project& project : app::DEFAULT_PROJECTS)
            for (const app::ServerProfile& s : project.servers)
                if (app::required_world_memory_mb(s) > 0) return s;
        return app::ServerProfile{};
    }();
    return &server;
}

// The table shows which check wins when several apply. A busy launch with no game is ignored. A
// running game is stopped. A finished game still doing its bookkeeping falls through to sign-in.
// Sign-in comes before the world's visibility, and a coming-soon world is refused before its
// closed access entry is read. Only a world that requires memory checks the memory amount.
TEST(PlayChecks, EachRefusalInItsOrder) {
    const app::ServerProfile open = test::test_world("stonemer");
    const app::ServerProfile soon = test::test_world("duskmoore", "coming_soon");
    const Json closed = Json::parse(R"({"mode": "closed", "allowed": false, "message": "Закрыто до пятницы"})");
    const Json closed_silent = Json::parse(R"({"mode": "CLOSED", "allowed": false})");
    const Json maintenance_no_flag = Json::parse(R"({"mode": "MAINTENANCE"})");
    const Json open_no_flag = Json::parse(R"({"mode": "open"})");
    const Json admin = Json::parse(R"({"mode": "maintenance", "allowed": true})");
    // Makes sure the memory cases below really exercise a world that has a minimum.
    ASSERT_GT(app::required_world_memory_mb(*main_world()), 0);

    struct Case {
        const char* name;
        PlayContext context;
        PlayAction action;
        std::string title;
        std::string text;
    };
    // The defaults give no access entry, which reads as open, and 4096 MB, which passes the main
    // world's minimum. So every other check can be tested on its own.
    auto ctx = [&](const app::ServerProfile* w, bool signed_in, const Json* access = nullptr,
                   std::int64_t memory = 4096) {
        PlayContext c;
        c.world = w;
        c.signed_in = signed_in;
        c.access = access;
        c.memory_mb = memory;
        return c;
    };
    // The three busy contexts differ only in has_game and game_running. That gap is what separates
    // ignore, stop_game and sign_in.
    PlayContext installing = ctx(&open, true);
    installing.launch_busy = true;
    PlayContext running = ctx(&open, true);
    running.launch_busy = true;
    running.has_game = true;
    running.game_running = true;
    PlayContext exiting = ctx(&open, false);  // the game ended, its bookkeeping still runs
    exiting.launch_busy = true;
    exiting.has_game = true;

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
    // SCOPED_TRACE adds the case name to each failure. Title and text are compared too, so actions
    // that refuse nothing must leave both empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayDecision d = check_play(c.context);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.text, c.text);
    }
}

// access_mode upper-cases the mode and falls back to OPEN when it is missing. Entry "f" is not an
// object and reads like a missing one: OPEN and allowed.
TEST(AccessRules, OneReadingForDisplayAndLaunch) {
    const Json access = test::access_of_every_shape();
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
        // The entry may be nullptr for an unknown id, and both readers accept that.
        const Json* entry = access_entry(access, c.id);
        EXPECT_EQ(access_mode(entry), c.mode);
        EXPECT_EQ(access_allowed(entry), c.allowed);
    }
    // A root that is not an object yields no entry instead of throwing.
    EXPECT_EQ(access_entry(Json::array(), "a"), nullptr);
}

}  // namespace
}  // namespace korva::play
