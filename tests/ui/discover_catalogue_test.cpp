// The discover page and the worlds catalogue: which worlds each shows where, tiles' status and
// access lines, the catalogue's columns and its search and category filter.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qt_app.h"
#include "ui/platform/discover_page.h"
#include "ui/platform/world_tile.h"
#include "ui/platform/worlds_catalogue.h"

namespace korva::ui::platform {
namespace {

// Builds a bare WorldView for the tests. Only the server id, a title of "World " plus the id, the
// category and the description are set; every other field keeps its default.
services::WorldView world(const std::string& id, const std::string& category = "TECH",
                          const std::string& description = "") {
    services::WorldView view;
    view.server.id = id;
    view.title = "World " + id;
    view.category = category;
    view.description = description;
    return view;
}

// The five worlds every test here starts from, in this order. "a" comes first and has no
// description. "b" is the only RPG world, and its description holds markup. "c" is OTHER. "e" is a
// second TECH world, and its description is the one the search test finds. Tests index into this
// list, so tiles()[1] is "b".
std::vector<services::WorldView> five_worlds() {
    return {world("a"), world("b", "RPG", "Драконы и <b>магия</b>"), world("c", "OTHER"), world("d", "VANILLA"),
            world("e", "TECH", "Заводы")};
}

// Flattens the tile map into ids, one copy per tile, so an id with two tiles would appear twice.
// std::map iterates in key order, so the result is sorted by id whatever the page's layout order.
std::vector<std::string> tile_ids(const std::map<std::string, std::vector<WorldTile*>>& tiles) {
    std::vector<std::string> ids;
    for (const auto& [id, list] : tiles) ids.insert(ids.end(), list.size(), id);
    return ids;
}

TEST(DiscoverPage, FeaturedRecentAndNewWorlds) {
    test::qt_app();
    // The recent list repeats "c" and names "zz", which is not among the worlds. The expectation
    // below has "c" once and no "zz", so the page must yield exactly one tile per known world.
    DiscoverPage page(five_worlds(), {"c", "zz", "c"}, true);
    // The featured world has no tile; "c" is recent; the remaining three are new.
    EXPECT_EQ(tile_ids(page.tiles()), (std::vector<std::string>{"b", "c", "d", "e"}));
    const QList<QLabel*> captions = page.findChildren<QLabel*>("sectionTitle");
    QStringList texts;
    for (QLabel* caption : captions) texts << caption->text();
    // findChildren returns the captions in creation order, so this pins both the five section
    // titles and the order of the sections.
    EXPECT_EQ(texts, (QStringList{"FEATURED WORLD", "ПРОДОЛЖИТЬ", "НОВОЕ В KORVA", "СОБЫТИЯ", "НОВОСТИ KORVA"}));

    // Only three of the recent worlds continue; the fourth counts as new.
    DiscoverPage many(five_worlds(), {"b", "c", "d", "e", "a"}, true);
    // "a" is still featured and gets no tile even though it is also recent. "e" drops to the new
    // section as the fourth recent, so each remaining id still has one tile.
    EXPECT_EQ(tile_ids(many.tiles()), (std::vector<std::string>{"b", "c", "d", "e"}));
    const QList<QLabel*> many_captions = many.findChildren<QLabel*>("sectionTitle");
    EXPECT_EQ(many_captions.size(), 5);

    // With no worlds, the recent "a" refers to nothing. The featured area is still built, but it
    // has no primary button to press.
    DiscoverPage empty({}, {"a"}, true);
    EXPECT_TRUE(empty.tiles().empty());
    EXPECT_NE(empty.findChild<QWidget*>("featuredWorld"), nullptr);
    EXPECT_EQ(empty.findChild<QPushButton*>("primaryAction"), nullptr);

    std::vector<std::string> requested;
    QObject::connect(&page, &DiscoverPage::world_requested,
                     [&](const services::WorldView& view) { requested.push_back(view.id()); });
    // The featured world is the first one, "a", so the primary button requests "a"; a tile click
    // requests its own world. The vector records the signals in emission order.
    page.findChild<QPushButton*>("primaryAction")->click();
    page.tiles().at("d").front()->click();
    EXPECT_EQ(requested, (std::vector<std::string>{"a", "d"}));
    // Selection is exposed as the dynamic "selected" property, presumably so a style sheet can
    // match it. Only the tile of the chosen world turns it on.
    page.set_selected("d");
    EXPECT_TRUE(page.tiles().at("d").front()->property("selected").toBool());
    EXPECT_FALSE(page.tiles().at("b").front()->property("selected").toBool());
}

TEST(WorldTile, StatusAccessAndPlainTexts) {
    test::qt_app();
    WorldTile tile(five_worlds()[1]);
    // Before any set_status call, a fresh tile shows the unavailable line.
    EXPECT_EQ(tile.status_line()->text(), "● СТАТУС НЕДОСТУПЕН");
    tile.set_status(true, 12, 100);
    EXPECT_EQ(tile.status_line()->text(), "● ОНЛАЙН · 12/100");
    EXPECT_TRUE(tile.status_line()->property("online").toBool());
    // set_online(true) keeps the online line but drops the 12/100 player count.
    tile.set_online(true);
    EXPECT_EQ(tile.status_line()->text(), "● ОНЛАЙН");
    // The lowercase "maintenance" access replaces the online line and also clears the "online"
    // property.
    tile.set_access("maintenance", false);
    EXPECT_EQ(tile.status_line()->text(), "● ТЕХНИЧЕСКИЕ РАБОТЫ");
    EXPECT_FALSE(tile.status_line()->property("online").toBool());
    tile.set_access("CLOSED", false);
    EXPECT_EQ(tile.status_line()->text(), "● ДОСТУП ЗАКРЫТ");
    // After CLOSED, an OPEN access with true leaves the closed line in place.
    tile.set_access("OPEN", true);
    EXPECT_EQ(tile.status_line()->text(), "● ДОСТУП ЗАКРЫТ");
    // Reporting the server as down brings back the unavailable line, even after the access lines.
    tile.set_status(false, 0, 0);
    EXPECT_EQ(tile.status_line()->text(), "● СТАТУС НЕДОСТУПЕН");
    // Feed texts are text, never markup.
    for (QLabel* label : tile.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    // With the second constructor argument set to true, the tile's fixed height is expected to be
    // 116.
    EXPECT_EQ(WorldTile(world("x"), true).height(), 116);
}

TEST(WorldsCatalogue, ColumnsFollowTheWidthAndTheFilterHidesWithoutReflowing) {
    test::qt_app();
    // The boundary pairs place the thresholds exactly at 968 and 1748: 967 gives 1 column and 968
    // gives 2, 1747 gives 2 and 1748 gives 3. A zero width still gives one column.
    for (const auto& [width, columns] :
         std::vector<std::pair<int, int>>{{967, 1}, {968, 2}, {1747, 2}, {1748, 3}, {0, 1}})
        EXPECT_EQ(catalogue_columns(width), columns) << width;

    WorldsCatalogue catalogue(five_worlds(), true);
    // Before any resize or show, the catalogue reports 2 columns.
    EXPECT_EQ(catalogue.columns(), 2);
    // After showing, 1800 is at least 1748, so there are 3 columns; later 900 is below 968, so
    // there is 1.
    catalogue.resize(1800, 700);
    catalogue.show();
    EXPECT_EQ(catalogue.columns(), 3);
    catalogue.resize(900, 700);
    EXPECT_EQ(catalogue.columns(), 1);

    // Collects the ids of visible tiles in the catalogue's tile order, which follows five_worlds.
    const auto shown = [&] {
        std::vector<std::string> ids;
        for (WorldTile* tile : catalogue.tiles())
            if (!tile->isHidden()) ids.push_back(tile->view().id());
        return ids;
    };
    // The surrounding spaces and the uppercase text still match "e"'s description alone. So the
    // query is trimmed and compared without regard to case.
    catalogue.search()->setText("  ЗАВОДЫ ");
    EXPECT_EQ(shown(), std::vector<std::string>{"e"});
    // "a" has no description and the title "World a". It matches only through its TECH category,
    // so search covers categories too.
    catalogue.search()->setText("tech");
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "e"}));
    catalogue.search()->clear();
    // The search is cleared first, so only the chip filters here.
    catalogue.chips().at("RPG")->click();
    EXPECT_EQ(shown(), std::vector<std::string>{"b"});
    EXPECT_TRUE(catalogue.chips().at("RPG")->property("dataActive").toBool());
    EXPECT_FALSE(catalogue.chips().at("ВСЕ")->property("dataActive").toBool());
    // "c" is OTHER and appears only once the all-categories chip is chosen again, which brings the
    // count back to five.
    catalogue.chips().at("ВСЕ")->click();
    EXPECT_EQ(shown().size(), 5u) << "OTHER shows only under every category";
    // Hidden tiles keep their size, so filtering leaves the visible ones in their grid cells
    // instead of packing them together.
    EXPECT_TRUE(catalogue.tiles()[0]->sizePolicy().retainSizeWhenHidden());

    // A maximum of 0 players gives the online line without "3/0". Index 1 is "b" because tiles
    // follow the input order.
    catalogue.update_status("b", true, 3, 0);
    EXPECT_EQ(catalogue.tiles()[1]->status_line()->text(), "● ОНЛАЙН");
}

}  // namespace
}  // namespace korva::ui::platform
