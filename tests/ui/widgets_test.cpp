// The core window's own widgets: icons, world cards and the plain title bar.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVariantAnimation>

#include <optional>

#include "ui/core/icons.h"
#include "ui/core/server_card.h"
#include "ui/core/style.h"
#include "ui/core/title_bar.h"
#include "ui/qt_app.h"

using korva::ui::card_status;
using korva::ui::CardStatus;
using korva::ui::expanded_card_height;
using korva::ui::ServerCard;
using korva::ui::TitleBar;

TEST(Icons, PackagedIconsLoadOnceAndIndexesOutsideTheSetAreEmpty) {
    korva::test::qt_app();
    // Button icons exist at indexes 0 to 8 and nav icons at 0 to 5; the indexes just outside each
    // set, including -1, give empty icons.
    for (int index : {0, 4, 8}) EXPECT_FALSE(korva::ui::korva_button_icon(index).isNull()) << index;
    for (int index : {0, 5}) EXPECT_FALSE(korva::ui::korva_nav_icon(index).isNull()) << index;
    for (int index : {-1, 9}) EXPECT_TRUE(korva::ui::korva_button_icon(index).isNull()) << index;
    for (int index : {-1, 6}) EXPECT_TRUE(korva::ui::korva_nav_icon(index).isNull()) << index;
    // Two calls with the same index return the same pixmap cache key, so the icon is loaded once
    // and reused.
    EXPECT_EQ(korva::ui::korva_nav_icon(2).cacheKey(), korva::ui::korva_nav_icon(2).cacheKey());
}

// The expanded height follows the picture's aspect at the card's width. It is kept between compact
// + 70 and the limit, and with no picture it is compact + 100, capped at the limit.
TEST(ServerCard, ExpandedHeightFollowsThePictureWithinTheLimits) {
    struct Case {
        int width;
        QSize picture;
        int compact;
        int limit;
        int expected;
    };
    const Case cases[] = {
        {646, {1600, 900}, 190, 360, 360},  // aspect 366 is cut to the limit
        {366, {1600, 900}, 190, 360, 260},  // aspect 208 (202.5 rounds to even) is raised to compact + 70
        {566, {1600, 900}, 190, 360, 321},  // aspect height as it is
        {500, {}, 190, 360, 290},           // no picture: compact + 100
        {500, {}, 300, 360, 360},           // no picture, but never past the limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(expanded_card_height(c.width, c.picture, c.compact, c.limit), c.expected)
            << c.width << " wide, compact " << c.compact;
}

// Access mode comes first, so MAINTENANCE wins even over coming_soon. Visibility comes next, and
// only an open, public world shows the server check: unknown is grey, online is green and offline
// is grey.
TEST(ServerCard, StatusWordFollowsAccessThenAnnouncementThenTheServerCheck) {
    const QColor amber("#fbbf24"), grey("#94a3b8"), green("#22c55e");
    struct Case {
        QString mode;
        std::string visibility;
        std::optional<bool> online;
        CardStatus expected;
    };
    const Case cases[] = {
        {"MAINTENANCE", "coming_soon", true, {"Техработы", amber}},
        {"CLOSED", "public", true, {"Закрыта", amber}},
        {"OPEN", "coming_soon", true, {"Скоро", amber}},
        {"OPEN", "public", std::nullopt, {"Проверка…", grey}},
        {"OPEN", "public", true, {"Онлайн", green}},
        {"OPEN", "public", false, {"Недоступен", grey}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(card_status(c.mode, c.visibility, c.online), c.expected) << c.mode.toStdString();
}

TEST(ServerCard, TracksOnlineAndAccessAndShowsTheGameVersionAsBadge) {
    korva::test::qt_app();
    korva::app::ServerProfile world;
    world.id = "main";
    world.name = "Rivetholm";
    world.minecraft_version = "1.21.1";
    // An empty pixmap gives the card no cover.
    ServerCard card(world, QPixmap());
    EXPECT_EQ(korva::ui::server_badge(world), "1.21.1");
    // Before set_online is called, the status is the checking word.
    EXPECT_EQ(card.status().word, "Проверка…");
    card.set_online(false);
    EXPECT_EQ(card.status().word, "Недоступен");
    // The mode is upper-cased when stored, so the lower-case text still gives MAINTENANCE.
    card.set_access("maintenance", true);
    EXPECT_EQ(card.access_mode(), "MAINTENANCE");
    EXPECT_EQ(card.status().word, "Техработы");
    // An empty mode is stored as OPEN, and the refusal is kept apart from the mode.
    card.set_access("", false);
    EXPECT_EQ(card.access_mode(), "OPEN");
    EXPECT_FALSE(card.access_allowed());
    EXPECT_EQ(card.server(), world);
}

TEST(ServerCard, GrowsOnHoverToTheCoverHeightAndShrinksBackOnLeave) {
    korva::test::qt_app();
    korva::app::ServerProfile world;
    world.name = "Stonemer";
    QPixmap cover(1600, 900);
    cover.fill(Qt::darkGreen);
    ServerCard card(world, cover);
    card.setMinimumWidth(360);
    card.setMaximumWidth(640);
    // These are the same compact height and limit as the table, so a 566-wide card with a 1600×900
    // cover expands to 321.
    card.configure_hover_expansion(190, 360);
    card.resize(566, 190);
    card.show();
    EXPECT_EQ(card.height(), 190);

    // Local, scene and global positions are all the same point inside the card.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.hovered());
    // The height is animated, so the test spins until it reaches the target rather than checking
    // at once.
    EXPECT_TRUE(korva::test::spin_until([&] { return card.height() == 321; }));
    EXPECT_FALSE(card.grab().isNull());  // painted with the whole cover showing

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    // Leaving animates back to the compact height given to configure_hover_expansion.
    EXPECT_TRUE(korva::test::spin_until([&] { return card.height() == 190; }));
    EXPECT_FALSE(card.hovered());
}

TEST(ServerCard, SelectionChangesTheFrameColour) {
    korva::test::qt_app();
    korva::app::ServerProfile world;
    world.name = "Mossglen";
    ServerCard card(world, QPixmap());
    card.resize(450, 250);
    // The frame's left edge, half way down, away from the shade's darkest part.
    auto edge = [&] { return card.grab().toImage().pixelColor(3, 60); };
    QColor plain = edge();
    card.set_selected(true);
    EXPECT_TRUE(card.selected());
    QColor selected = edge();
    EXPECT_NE(plain, selected);
    // The selected frame is greener than the plain one.
    EXPECT_GT(selected.green(), plain.green());
}

namespace {

// Moves carry no button of their own but report the buttons held; press, release and double-click
// carry the left button. The global position comes from the target's own mapping.
void send_mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
    QPointF global = target->mapToGlobal(QPointF(local));
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A frameless window with the title bar as its child, owned through the parent. The constructor
// waits until the window is visible so that positions and maximising take effect.
struct TitleBarWindow {
    QWidget window;
    TitleBar* bar;

    TitleBarWindow() : bar(new TitleBar(&window)) {
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(900, 600);
        window.move(100, 100);
        window.show();
        korva::test::spin_until([&] { return window.isVisible(); });
    }
};

}  // namespace

TEST(TitleBar, DraggingMovesTheWindowUnlessItIsMaximised) {
    korva::test::qt_app();
    TitleBarWindow frame;
    QPoint start = frame.window.pos();

    send_mouse(frame.bar, QEvent::MouseButtonPress, {300, 30}, Qt::LeftButton);
    send_mouse(frame.bar, QEvent::MouseMove, {350, 70}, Qt::LeftButton);
    // The press at (300, 30) and the move to (350, 70) move the window by the same (50, 40).
    EXPECT_EQ(frame.window.pos(), start + QPoint(50, 40));
    send_mouse(frame.bar, QEvent::MouseButtonRelease, {350, 70}, Qt::NoButton);
    QPoint dropped = frame.window.pos();
    send_mouse(frame.bar, QEvent::MouseMove, {400, 90}, Qt::LeftButton);  // no press since the release
    EXPECT_EQ(frame.window.pos(), dropped);

    frame.window.showMaximized();
    korva::test::spin_until([&] { return frame.window.isMaximized(); });
    QPoint maximised = frame.window.pos();
    send_mouse(frame.bar, QEvent::MouseButtonPress, {300, 30}, Qt::LeftButton);
    send_mouse(frame.bar, QEvent::MouseMove, {360, 90}, Qt::LeftButton);
    // While the window is maximised, a press and drag leave its position unchanged.
    EXPECT_EQ(frame.window.pos(), maximised);
}

TEST(TitleBar, ControlsAndDoubleClickReachTheWindow) {
    korva::test::qt_app();
    TitleBarWindow frame;
    int toggles = 0, catalogs = 0, profiles = 0;
    QObject::connect(frame.bar, &TitleBar::maximize_toggle_requested, [&] { ++toggles; });
    QObject::connect(frame.bar, &TitleBar::catalog_requested, [&] { ++catalogs; });
    QObject::connect(frame.bar, &TitleBar::profile_requested, [&] { ++profiles; });

    EXPECT_EQ(frame.bar->objectName(), "topbar");
    EXPECT_EQ(frame.bar->profile_button()->text(), "◆  Войти");
    send_mouse(frame.bar, QEvent::MouseButtonDblClick, {300, 30}, Qt::LeftButton);
    frame.bar->maximize_button()->click();
    // The double-click and the maximise button each emit maximize_toggle_requested once.
    EXPECT_EQ(toggles, 2);
    frame.bar->profile_button()->click();
    EXPECT_EQ(profiles, 1);

    QList<QPushButton*> controls;
    // The catalogue button is found by its glyph, and the window controls by their shared object
    // name, in the order findChildren returns them: minimise, maximise, then close, which carries
    // the closeControl property.
    for (QPushButton* button : frame.bar->findChildren<QPushButton*>()) {
        if (button->text() == "▦") button->click();
        if (button->objectName() == "windowButton") controls.push_back(button);
    }
    EXPECT_EQ(catalogs, 1);
    ASSERT_EQ(controls.size(), 3);
    EXPECT_EQ(controls[1], frame.bar->maximize_button());
    EXPECT_TRUE(controls[2]->property("closeControl").toBool());
    // Minimise and close act on the window itself: the first minimises it and the third hides it.
    controls[0]->click();
    EXPECT_TRUE(frame.window.isMinimized());
    controls[2]->click();
    EXPECT_FALSE(frame.window.isVisible());
}
