// The world page's play area from a world's access, visibility, account and stored delivery
// state, including states that a crash or a close left behind.

#include "ui/platform/world_play_state.h"

#include <gtest/gtest.h>

namespace korva::ui::platform {
namespace {

using delivery::InstallState;

struct Case {
    const char* name;
    core::Json access;  // null: no entry
    bool coming_soon;
    bool signed_in;
    std::optional<InstallState> state;  // none: not read yet
    bool busy;
    bool game_running;
    const char* label;
    bool enabled;
    const char* line;  // nullptr: the line is left as it is
};

TEST(WorldPlayState, LabelEnabledAndStatusLine) {
    const core::Json refused = {{"mode", "closed"}, {"allowed", false}, {"message", "Только для команды"}};
    const Case cases[] = {
        {"refused", refused, false, true, InstallState::READY, false, false, "ДОСТУП ЗАКРЫТ", false,
         "Только для команды"},
        {"coming soon", nullptr, true, true, InstallState::READY, false, false, "В РАЗРАБОТКЕ", false, nullptr},
        {"signed out", nullptr, false, false, InstallState::READY, false, false, "ВОЙТИ ДЛЯ ЗАПУСКА", false, nullptr},
        {"not read yet", nullptr, false, true, std::nullopt, false, false, "ПРОВЕРКА…", false, nullptr},
        {"not installed", nullptr, false, true, InstallState::NOT_INSTALLED, false, false, "УСТАНОВИТЬ", true,
         "Требуется установка"},
        {"ready", nullptr, false, true, InstallState::READY, false, false, "ИГРАТЬ", true,
         "Установленная версия готова к запуску"},
        {"update", nullptr, false, true, InstallState::UPDATE_AVAILABLE, false, false, "ОБНОВИТЬ", true, "Обновить"},
        {"repair", nullptr, false, true, InstallState::REPAIR_REQUIRED, false, false, "ВОССТАНОВИТЬ", true,
         "Обнаружены повреждённые или отсутствующие файлы"},
        {"failed", nullptr, false, true, InstallState::FAILED, false, false, "ПОВТОРИТЬ", true,
         "Операция требует внимания"},
        {"installing here", nullptr, false, true, InstallState::APPLYING, true, false, "УСТАНОВКА", false, "Установка"},
        // Left by a crash or a close: nothing of this window works on the world.
        {"stale running", nullptr, false, true, InstallState::RUNNING, false, false, "ИГРАТЬ", true,
         "Установленная версия готова к запуску"},
        {"stale download", nullptr, false, true, InstallState::DOWNLOADING, false, false, "ПРОДОЛЖИТЬ", true,
         "Установка была прервана и продолжится при запуске"},
        // The running game's world keeps its stop control whatever else changed.
        {"game running", refused, false, false, InstallState::RUNNING, true, true, "ИГРА ЗАПУЩЕНА · ОСТАНОВИТЬ", true,
         nullptr},
    };
    for (const Case& c : cases) {
        WorldPlayInputs inputs;
        inputs.access = c.access.is_null() ? nullptr : &c.access;
        inputs.coming_soon = c.coming_soon;
        inputs.signed_in = c.signed_in;
        if (c.state) {
            delivery::InstallSnapshot snapshot;
            snapshot.state = *c.state;
            inputs.snapshot = snapshot;
        }
        inputs.busy = c.busy;
        inputs.game_running = c.game_running;
        const WorldPlayState state = world_play_state(inputs);
        EXPECT_EQ(state.label, c.label) << c.name;
        EXPECT_EQ(state.enabled, c.enabled) << c.name;
        if (c.line) {
            EXPECT_EQ(state.status_line.value_or("<none>"), c.line) << c.name;
        } else {
            EXPECT_FALSE(state.status_line) << c.name;
        }
    }
}

TEST(WorldPlayState, DownloadShowsItsWholePercentage) {
    delivery::InstallSnapshot snapshot;
    snapshot.state = InstallState::DOWNLOADING;
    snapshot.bytes_done = 4'999'999'999;
    snapshot.bytes_total = 10'000'000'000;  // past 2³¹
    EXPECT_EQ(install_state_label(snapshot), "ЗАГРУЗКА · 49%");
    snapshot.bytes_total.reset();
    EXPECT_EQ(install_state_label(snapshot), "ЗАГРУЗКА");
}

}  // namespace
}  // namespace korva::ui::platform
