// The details texts of a world, the play button they show (which agrees with the launch check)
// and the progress bar's scaling.

#include <gtest/gtest.h>

#include <climits>

#include "play/access_rules.h"
#include "play/play_checks.h"
#include "play/test_world.h"
#include "ui/core/world_details.h"

namespace korva::ui {
namespace {

using core::Json;

// For every shape of access entry, and for an id absent from the table, the details must enable
// play exactly when check_play would start for a signed-in player, with no server state given.
TEST(WorldDetails, PlayButtonAgreesWithTheLaunchCheck) {
    const Json access = test::access_of_every_shape();
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "missing"}) {
        SCOPED_TRACE(id);
        const Json* entry = play::access_entry(access, id);
        app::ServerProfile w = test::test_world(id);
        play::PlayContext context;
        context.world = &w;
        context.signed_in = true;
        // Both sides judge the same entry pointer, so any disagreement comes from their rules, not
        // their data.
        context.access = entry;
        EXPECT_EQ(world_details(w, entry, nullptr).play_enabled,
                  play::check_play(context).action == play::PlayAction::start);
    }
}

TEST(WorldDetails, ServerLinePlayersAndPlayButton) {
    const app::ServerProfile open = test::test_world("stonemer");
    const app::ServerProfile soon = test::test_world("duskmoore", "coming_soon");
    // This is the access assumed before the service answers; its main entry holds the world back
    // even while the server is up.
    const Json initial = play::initial_build_access();
    // The lower-case maintenance and upper-case CLOSED modes are both recognised, and an allowed
    // entry adds the allowed suffix to the line.
    const Json admin = Json::parse(R"({"mode": "maintenance", "allowed": true})");
    const Json closed = Json::parse(R"({"mode": "CLOSED", "allowed": true})");
    // Here 7 players of 20 show as 7 / 20; a maximum of 0 shows as —.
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
    // An access entry decides ahead of the server state, and a refusing entry disables play even
    // with the server up. With no entry, coming soon disables play, while online, offline and
    // unchecked servers change only the line, the colour and the player count.
    const Case cases[] = {
        {"before the service answers", open, play::access_entry(initial, "main"), &up, "●  ТЕХНИЧЕСКИЕ РАБОТЫ",
         "#fbbf24", "—", PlayLabel::refused, false, held_back},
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
    // Known loader ids map to capitalised names.
    EXPECT_EQ(loader_display_name("neoforge"), "NeoForge");
    EXPECT_EQ(loader_display_name("fabric"), "Fabric");
    EXPECT_EQ(loader_display_name("vanilla"), "Vanilla");
    EXPECT_EQ(loader_display_name("forge"), "Forge");
    // An empty installed version gives the not-installed text.
    EXPECT_EQ(installed_build_text(""), "Сборка: не установлена");
    EXPECT_EQ(installed_build_text("2.4.1"), "Сборка 2.4.1");
}

// scaled_progress maps 64-bit byte counts onto an int maximum and value for the bar.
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
    auto [maximum, value] = scaled_progress(3 * gib, 6 * gib);
    EXPECT_GT(maximum, 0);
    EXPECT_LE(maximum, INT_MAX);
    // Totals of many GiB are scaled down while keeping the ratio, here 3 of 6 GiB as one half.
    EXPECT_NEAR(static_cast<double>(value) / maximum, 0.5, 1e-6);
    auto [full_max, full] = scaled_progress(9 * gib + 7, 9 * gib + 7);
    // Done equal to total fills the bar exactly, even for an odd size such as 9 GiB + 7.
    EXPECT_EQ(full, full_max);
}

}  // namespace
}  // namespace korva::ui
