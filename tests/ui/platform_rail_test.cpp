// The platform rail: its buttons, badges, routes, world statuses and the one delayed tooltip.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "ui/platform/rail_button.h"
#include "ui/platform/world_rail.h"
#include "ui/qt_app.h"

using korva::services::WorldView;
using korva::ui::platform::RailButton;
using korva::ui::platform::WorldRail;

namespace {

// The title serves as both the server name and the view title, and the id keys the rail's buttons.
WorldView world(const std::string& id, const std::string& title, const std::string& short_name) {
    WorldView view;
    view.server.id = id;
    view.server.name = title;
    view.title = title;
    view.short_name = short_name;
    return view;
}

std::vector<WorldView> three_worlds() {
    return {world("main", "RIVETHOLM", "RH"), world("building", "STONEMER", "SM"), world("mossglen", "MOSSGLEN", "MG")};
}

// Delivers an enter event at (5, 5), as if the pointer had moved onto the widget.
void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
}

}  // namespace

TEST(RailButton, BadgesFollowTheirSettersAndSitAtTheirCorners) {
    korva::test::qt_app();
    // The tooltip text is split at its first newline: the first line becomes the title and
    // accessible name, the rest the status.
    RailButton button("RH", "RIVETHOLM\n● Онлайн");
    EXPECT_EQ(button.size(), QSize(48, 48));
    EXPECT_EQ(button.title(), "RIVETHOLM");
    EXPECT_EQ(button.status(), "● Онлайн");
    EXPECT_EQ(button.accessibleName(), "RIVETHOLM");
    EXPECT_EQ(button.property("dataActive"), QVariant(false));
    // All four badges start hidden and let mouse events through to the button underneath.
    for (QLabel* badge :
         {button.status_dot(), button.update_badge(), button.progress_badge(), button.notification_badge()}) {
        EXPECT_TRUE(badge->isHidden()) << badge->objectName().toStdString();
        EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // The dot already carries the state "unavailable" while it is still hidden.
    EXPECT_EQ(button.status_dot()->property("state").toString(), "unavailable");
    EXPECT_EQ(button.status_dot()->pos(), QPoint(4, 34));
    EXPECT_EQ(button.update_badge()->pos(), QPoint(35, 4));
    EXPECT_EQ(button.progress_badge()->geometry(), QRect(21, 30, 25, 16));
    EXPECT_EQ(button.notification_badge()->geometry(), QRect(37, 5, 8, 8));

    // Setting any status shows the dot, and its state property is what the style sheet colours by.
    button.set_status("online");
    EXPECT_FALSE(button.status_dot()->isHidden());
    EXPECT_EQ(button.status_dot()->property("state").toString(), "online");

    // An available update adds a line to the tooltip, and clearing the flag takes exactly that
    // line off again.
    button.set_update_available(true);
    EXPECT_FALSE(button.update_badge()->isHidden());
    EXPECT_EQ(button.toolTip(), "RIVETHOLM\n● Онлайн\n● Доступно обновление");
    button.set_update_available(false);
    EXPECT_TRUE(button.update_badge()->isHidden());
    EXPECT_EQ(button.toolTip(), "RIVETHOLM\n● Онлайн");

    // The shown percentage is kept within 0 to 99: 100 shows "99" and -4 shows "0"; nullopt hides
    // the badge.
    const std::pair<std::optional<int>, QString> progress[] = {{100, "99"}, {-4, "0"}, {42, "42"}};
    for (const auto& [percent, text] : progress) {
        button.set_download_progress(percent);
        EXPECT_FALSE(button.progress_badge()->isHidden());
        EXPECT_EQ(button.progress_badge()->text(), text);
    }
    button.set_download_progress(std::nullopt);
    EXPECT_TRUE(button.progress_badge()->isHidden());

    button.set_notification(true);
    EXPECT_FALSE(button.notification_badge()->isHidden());
    // Being active sets dataActive for the style sheet and gives the button an accessible
    // description, which is empty again once it is inactive.
    button.set_active(true);
    EXPECT_EQ(button.property("dataActive"), QVariant(true));
    EXPECT_EQ(button.accessibleDescription(), "Текущий раздел");
    button.set_active(false);
    EXPECT_EQ(button.accessibleDescription(), "");
}

TEST(WorldRail, HoldsPinnedWorldsInViewOrderBetweenTheSections) {
    korva::test::qt_app();
    const std::map<QString, QIcon> icons{{"settings", QIcon(QPixmap(8, 8))}};
    // Only pinned ids that exist among the views get a button, so "unknown" is dropped and two
    // buttons remain; they are placed in view order (main before mossglen), not in pinned order.
    WorldRail rail(three_worlds(), {"mossglen", "main", "unknown"}, icons);
    EXPECT_EQ(rail.objectName(), "worldRail");
    EXPECT_EQ(rail.maximumWidth(), 76);
    ASSERT_EQ(rail.buttons().size(), 2u);
    EXPECT_EQ(rail.buttons().at("main")->text(), "RH");
    // The tooltip is just the title until some status is set.
    EXPECT_EQ(rail.buttons().at("main")->toolTip(), "RIVETHOLM");
    // Top to bottom: home, catalogue, the worlds in view order, add, then the five sections.
    auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
    // The rail is sized and shown so that its layout gives real positions; top() measures each
    // widget in its window's coordinates.
    rail.resize(76, 900);
    rail.show();
    const auto& sections = rail.section_buttons();
    EXPECT_LT(top(sections.at("worlds")), top(rail.buttons().at("main")));
    EXPECT_LT(top(rail.buttons().at("main")), top(rail.buttons().at("mossglen")));
    EXPECT_LT(top(rail.buttons().at("mossglen")), top(rail.add_button()));
    EXPECT_LT(top(rail.add_button()), top(sections.at("library")));
    EXPECT_EQ(sections.at("home")->objectName(), "korvaRailButton");
    EXPECT_EQ(sections.at("home")->text(), "◇");
    // Settings has an icon in the map, so it shows that icon at 25x25 with no text, while home has
    // none and shows a glyph; add is kept apart from the sections map.
    EXPECT_EQ(sections.at("settings")->text(), "");
    EXPECT_FALSE(sections.at("settings")->icon().isNull());
    EXPECT_EQ(sections.at("settings")->iconSize(), QSize(25, 25));
    EXPECT_EQ(sections.count("add"), 0u);

    int studio = 0, add = 0;
    std::vector<std::string> chosen;
    QObject::connect(&rail, &WorldRail::studio_requested, [&] { ++studio; });
    QObject::connect(&rail, &WorldRail::add_requested, [&] { ++add; });
    // world_requested carries the whole view, and the test records its id.
    QObject::connect(&rail, &WorldRail::world_requested, [&](const WorldView& v) { chosen.push_back(v.id()); });
    sections.at("studio")->click();
    rail.add_button()->click();
    rail.buttons().at("mossglen")->click();
    EXPECT_EQ(studio, 1);
    EXPECT_EQ(add, 1);
    EXPECT_EQ(chosen, std::vector<std::string>{"mossglen"});
}

TEST(WorldRail, RoutesMarkOneButtonAndStatusesReachOnlyPinnedWorlds) {
    korva::test::qt_app();
    WorldRail rail(three_worlds(), {"main", "building"});
    auto active = [](RailButton* b) { return b->property("dataActive").toBool(); };

    // Selecting a world marks only that world's button.
    rail.select_world("building");
    EXPECT_EQ(rail.marked_world(), "building");
    EXPECT_TRUE(active(rail.buttons().at("building")));
    EXPECT_FALSE(active(rail.buttons().at("main")));
    // Selecting a route unmarks every world, even though a world id is passed along, and marks the
    // route's section instead.
    rail.select_route("news", "building");
    EXPECT_EQ(rail.marked_world(), "");
    EXPECT_FALSE(active(rail.buttons().at("building")));
    EXPECT_TRUE(active(rail.section_buttons().at("news")));
    // An empty world id clears every mark, the sections included.
    rail.select_world("");
    for (const auto& [key, button] : rail.section_buttons()) EXPECT_FALSE(active(button)) << key.toStdString();

    // The tooltip line depends on the state: online with a maximum above 0 adds current/maximum,
    // and a maximum of 0 leaves the count off; closed ignores the counts; an unknown state reads
    // "Статус недоступен" while the dot keeps the raw state string.
    const struct {
        const char* state;
        int current, maximum;
        const char* line;
    } cases[] = {{"online", 12, 100, "● Онлайн · 12/100"},
                 {"online", 0, 0, "● Онлайн"},
                 {"closed", 3, 9, "● Доступ закрыт"},
                 {"weird", 0, 0, "● Статус недоступен"},
                 {"maintenance", 0, 0, "● Технические работы"}};
    for (const auto& c : cases) {
        rail.set_status("main", c.state, c.current, c.maximum);
        EXPECT_EQ(rail.buttons().at("main")->toolTip(), QString("RIVETHOLM\n") + c.line) << c.state;
        EXPECT_EQ(rail.buttons().at("main")->status_dot()->property("state").toString(), c.state);
    }
    // mossglen is not pinned, so it has no button and the call has nothing to change.
    rail.set_status("mossglen", "online", 1, 2);  // not pinned: no button, nothing happens

    // 999/1000 is 99.9%, shown as 99, so the figure is truncated rather than rounded; a total of 0
    // hides the badge.
    rail.set_download_progress("main", 999, 1000);
    EXPECT_EQ(rail.buttons().at("main")->progress_badge()->text(), "99");
    rail.set_download_progress("main", 5, 0);
    EXPECT_TRUE(rail.buttons().at("main")->progress_badge()->isHidden());
    rail.set_update_available("main", true);
    // The update line follows the last status set, which is maintenance from the end of the loop.
    EXPECT_EQ(rail.buttons().at("main")->toolTip(), "RIVETHOLM\n● Технические работы\n● Доступно обновление");
}

// Qt would show the ordinary tooltip at the pointer as well as the delayed one beside the rail;
// only the delayed one may show, and it follows the world's status while it is up.
TEST(WorldRail, OneDelayedTooltipBesideTheRailFollowsTheStatus) {
    korva::test::qt_app();
    WorldRail rail(three_worlds(), {"main"});
    rail.show();
    RailButton* button = rail.buttons().at("main");
    // Hides any tooltip left over from earlier tests, so that isVisible starts out false.
    QToolTip::hideText();

    hover(button);
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    // Qt's own tooltip event is swallowed, so nothing shows right away.
    QApplication::sendEvent(button, &help);
    EXPECT_FALSE(QToolTip::isVisible()) << "Qt's own tooltip showed";

    // The rail's own tooltip appears after a delay, which is allowed up to 2 s here.
    ASSERT_TRUE(korva::test::spin_until([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), "RIVETHOLM");
    // A status change while the tooltip is up updates its text at once.
    rail.set_status("main", "online", 4, 10);
    EXPECT_EQ(QToolTip::text(), "RIVETHOLM\n● Онлайн · 4/10");

    // Leaving the button hides the delayed tooltip.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_TRUE(korva::test::spin_until([] { return !QToolTip::isVisible(); }, 2000));
}
