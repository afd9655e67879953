// The world page: what it shows of a world, its status line for each server state, the video
// controls only for a video it plays, and the mute button's drawn glyph and signal.

#include <gtest/gtest.h>

#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>

#include "qt_app.h"
#include "ui/platform/hero_media.h"
#include "ui/platform/world_page.h"

namespace korva::ui::platform {
namespace {

// The description holds tag-like text so the test can check it is shown plain. An image
// presentation with no image gets a path that does not exist, so no picture loads.
services::WorldView world(const std::string& loader, services::WorldPresentation presentation = {}) {
    services::WorldView view;
    view.server.id = "main";
    view.server.minecraft_version = "1.21.1";
    view.server.loader = loader;
    view.title = "RIVETHOLM";
    view.season = "SEASON II";
    view.description = "<b>Заводы</b> и дирижабли";
    view.presentation = std::move(presentation);
    if (view.presentation.image.empty() && view.presentation.type == "image")
        view.presentation.image = "/nonexistent/cover.png";
    return view;
}

TEST(WorldPage, ShowsTheWorldAndItsStatus) {
    test::qt_app();
    WorldPage page;
    // Before any status is set, the page shows the unavailable text.
    EXPECT_EQ(page.status()->text(), "● СТАТУС НЕДОСТУПЕН");
    EXPECT_EQ(page.client_status()->text(), "Готов к запуску");
    EXPECT_TRUE(page.progress()->isHidden());
    // The loader string is shown as given, whether NeoForge or the unknown warpdrive.
    page.set_world(world("NeoForge"));
    EXPECT_EQ(page.meta()->text(), "Minecraft 1.21.1  ·  NeoForge");
    EXPECT_EQ(page.description()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page.description()->text(), "<b>Заводы</b> и дирижабли");
    page.set_world(world("warpdrive"));
    EXPECT_EQ(page.meta()->text(), "Minecraft 1.21.1  ·  warpdrive");

    // Online with a maximum shows the count, and a maximum of 0 drops it. An unknown status falls
    // back to the unavailable text, yet its raw value is still stored in the state property.
    const std::tuple<const char*, int, int, const char*> cases[] = {
        {"online", 12, 64, "● ОНЛАЙН · 12/64"},
        {"online", 3, 0, "● ОНЛАЙН"},
        {"offline", 0, 0, "● ОФЛАЙН"},
        {"maintenance", 0, 0, "● ТЕХНИЧЕСКИЕ РАБОТЫ"},
        {"development", 0, 0, "● В РАЗРАБОТКЕ"},
        {"closed", 0, 0, "● ДОСТУП ЗАКРЫТ"},
        {"unavailable", 0, 0, "● СТАТУС НЕДОСТУПЕН"},
        {"exploded", 0, 0, "● СТАТУС НЕДОСТУПЕН"},
    };
    for (const auto& [status, current, maximum, text] : cases) {
        page.set_server_status(status, current, maximum);
        EXPECT_EQ(page.status()->text(), text) << status;
        EXPECT_EQ(page.status()->property("state").toString(), status);
    }

    int plays = 0;
    std::vector<QWidget*> anchors;
    QObject::connect(&page, &WorldPage::play_requested, [&] { ++plays; });
    // menu_requested passes the menu button itself as the anchor.
    QObject::connect(&page, &WorldPage::menu_requested, [&](QWidget* anchor) { anchors.push_back(anchor); });
    page.play()->click();
    page.menu()->click();
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(anchors, std::vector<QWidget*>{page.menu()});
}

TEST(WorldPage, VideoControlsOnlyForAVideoItPlays) {
    test::qt_app();
    services::WorldPresentation video;
    video.type = "video";
    video.video = "/nonexistent/trailer.mp4";
    video.poster = "/nonexistent/poster.png";
    WorldPage page;
    // With the third argument false, both video controls stay hidden.
    page.set_world(world("fabric", video), true, false);
    EXPECT_TRUE(page.pause_button()->isHidden()) << "videos are off: the poster stands in";
    EXPECT_TRUE(page.mute_button()->isHidden());

    page.set_world(world("fabric", video), true, true);
    EXPECT_FALSE(page.pause_button()->isHidden());
    // The file does not exist, so the player's signal is emitted by hand to drive the pause glyph.
    emit page.media()->player()->playbackStateChanged(QMediaPlayer::PlayingState);
    EXPECT_EQ(page.pause_button()->text(), "Ⅱ");
    emit page.media()->player()->playbackStateChanged(QMediaPlayer::PausedState);
    EXPECT_EQ(page.pause_button()->text(), "▶");
    EXPECT_FALSE(page.mute_button()->isHidden());
    EXPECT_TRUE(page.mute_button()->text().isEmpty()) << "the loudspeaker is drawn, not typed";
    EXPECT_FALSE(page.mute_button()->icon().isNull());

    std::vector<bool> muted;
    QObject::connect(&page, &WorldPage::video_muted_changed, [&](bool value) { muted.push_back(value); });
    // The first click unmutes, so the video starts muted. Each click emits the new state, giving
    // false and then true.
    page.mute_button()->click();
    EXPECT_FALSE(page.media()->muted());
    page.mute_button()->click();
    EXPECT_EQ(muted, (std::vector<bool>{false, true}));

    // Whatever the video does, the play flow's line is left alone.
    emit page.media()->video_ready(true);
    EXPECT_EQ(page.client_status()->text(), "Готов к запуску");
}

}  // namespace
}  // namespace korva::ui::platform
