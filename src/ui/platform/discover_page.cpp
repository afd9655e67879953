/*
 * Builds the discover page top to bottom inside a centred scroll body. It shows a featured frame
 * for the first view, up to three recently played tiles, up to four new tiles in a two-column
 * grid, then fixed event and news cards. Every tile is made through tile(), which connects its
 * opened signal to world_requested and files it in tiles_ under its world id. update_status and
 * set_selected reach tiles only through that map. Worlds already shown as featured or recent are
 * left out of the new grid.
 */
#include "ui/platform/discover_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <set>

#include "ui/core/picture_loader.h"
#include "ui/platform/centred_content.h"
#include "ui/platform/cover_label.h"
#include "ui/platform/world_tile.h"

namespace korva::ui::platform {

namespace {

constexpr int MAX_RECENT = 3;
constexpr int MAX_NEW = 4;

// Plain text keeps titles and descriptions taken from the views from being read as markup.
QLabel* plain(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* featured_frame(const services::WorldView* view, PictureLoader* pictures, DiscoverPage* page) {
    auto* frame = new QFrame;
    frame->setObjectName("featuredWorld");
    frame->setMinimumHeight(310);
    // With no view, the frame stays an empty box that still keeps its minimum height.
    if (!view) return frame;
    auto* stack = new QStackedLayout(frame);
    stack->setStackingMode(QStackedLayout::StackAll);
    // When a loader is given, the label starts empty and the callback fills it in. Otherwise the
    // label reads the cover file itself.
    auto* cover = new CoverLabel(pictures ? QString() : cover_path(*view));
    if (pictures)
        pictures->load(cover_path(*view), [cover = QPointer<CoverLabel>(cover)](const QImage& image) {
            if (cover) cover->set_image(image);
        });
    auto* overlay = new QFrame;
    overlay->setObjectName("featuredOverlay");
    auto* column = new QVBoxLayout(overlay);
    column->setContentsMargins(34, 30, 34, 30);
    column->addWidget(section_title("Featured world"));
    column->addStretch(1);
    column->addWidget(plain(QString::fromStdString(view->season), "eyebrow"));
    column->addWidget(plain(QString::fromStdString(view->title), "featuredTitle"));
    QLabel* description = plain(QString::fromStdString(view->description), "featuredDescription");
    description->setWordWrap(true);
    column->addWidget(description);
    column->addSpacing(8);
    auto* open = new QPushButton("ОТКРЫТЬ МИР  →");
    open->setObjectName("primaryAction");
    open->setFixedWidth(210);
    open->setCursor(Qt::PointingHandCursor);
    // The lambda holds its own copy of the view, and using page as the context drops the
    // connection when the page is destroyed.
    QObject::connect(open, &QPushButton::clicked, page, [page, view = *view] { emit page->world_requested(view); });
    column->addWidget(open);
    // The overlay is added last so that it lies above the cover.
    stack->addWidget(cover);
    stack->addWidget(overlay);
    // In StackAll mode every child is visible, and making the overlay current also raises it above
    // the cover.
    stack->setCurrentWidget(overlay);
    return frame;
}

QWidget* events_card() {
    auto* card = new QFrame;
    card->setObjectName("contentCard");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(plain("RIVETHOLM · SEASON II", "cardTitle"));
    column->addSpacing(16);
    column->addWidget(plain("Технический сезон и развитие индустриальных государств", "muted"));
    return card;
}

QWidget* news_card() {
    static const char* const NEWS[][2] = {
        {"GLOBAL UPDATE", "Новая платформа миров доступна в приватном тестовом канале."},
        {"RIVETHOLM", "Season II: технологии, аэронатика и развитие государств."},
        {"LAUNCHER", "Проверка файлов, подписи и безопасный rollback сохранены."},
    };
    auto* card = new QFrame;
    card->setObjectName("contentCard");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    // One column per news entry, each given equal stretch in the row.
    for (const auto& [title, text] : NEWS) {
        auto* column = new QVBoxLayout;
        column->addWidget(plain(title, "cardTitle"));
        QLabel* body = plain(text, "muted");
        body->setWordWrap(true);
        column->addWidget(body);
        column->addStretch(1);
        row->addLayout(column, 1);
    }
    return card;
}

}  // namespace

DiscoverPage::DiscoverPage(std::vector<services::WorldView> views, const std::vector<std::string>& recent_ids,
                           bool reduced_motion, PictureLoader* pictures, QWidget* parent)
    : QScrollArea(parent), views_(std::move(views)) {
    setObjectName("discoverPage");
    QWidget* content = centred_content(this, 1760);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 24, 32, 40);
    column->setSpacing(16);

    // This points into views_, which is not changed after construction, so the pointer stays valid
    // while the page is built.
    const services::WorldView* featured = views_.empty() ? nullptr : &views_.front();
    column->addWidget(featured_frame(featured, pictures, this));

    std::vector<const services::WorldView*> recent;
    std::set<std::string> shown;
    // The featured id is recorded so it never reappears in the new grid.
    if (featured) shown.insert(featured->id());
    std::set<std::string> seen;
    // Repeats and unknown ids are skipped, and the loop stops at three. With views a–e and
    // recent_ids {b, b, x, c, d, e}: b is added, the second b and x are skipped, c and d are
    // added, and e is never reached. The new grid then gets only e.
    for (const std::string& id : recent_ids) {
        if (static_cast<int>(recent.size()) == MAX_RECENT) break;
        if (!seen.insert(id).second) continue;
        for (const services::WorldView& view : views_)
            if (view.id() == id) {
                recent.push_back(&view);
                shown.insert(id);
                break;
            }
    }
    if (!recent.empty()) {
        column->addWidget(section_title("Продолжить"));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The trailing stretch takes a share of the free width, so one or two recent tiles do not
        // spread across the whole row.
        for (const services::WorldView* view : recent) row->addWidget(tile(*view, reduced_motion, pictures), 1);
        row->addStretch(1);
        column->addLayout(row);
    }

    std::vector<const services::WorldView*> fresh;
    for (const services::WorldView& view : views_)
        if (!shown.contains(view.id()) && static_cast<int>(fresh.size()) < MAX_NEW) fresh.push_back(&view);
    if (!fresh.empty()) {
        column->addWidget(section_title("Новое в KORVA"));
        auto* grid = new QGridLayout;
        grid->setSpacing(12);
        for (std::size_t i = 0; i < fresh.size(); ++i)
            grid->addWidget(tile(*fresh[i], reduced_motion, pictures), static_cast<int>(i / 2),
                            static_cast<int>(i % 2));
        column->addLayout(grid);
    }

    column->addWidget(section_title("События"));
    column->addWidget(events_card());
    column->addWidget(section_title("Новости KORVA"));
    column->addWidget(news_card());
    column->addStretch(1);
}

WorldTile* DiscoverPage::tile(const services::WorldView& view, bool reduced_motion, PictureLoader* pictures) {
    auto* made = new WorldTile(view, true, pictures);
    made->set_reduced_motion(reduced_motion);
    connect(made, &WorldTile::opened, this, &DiscoverPage::world_requested);
    // A world can own more than one tile, so each id maps to a list.
    tiles_[view.id()].push_back(made);
    return made;
}

void DiscoverPage::update_status(const std::string& id, bool ok, int current, int maximum) {
    auto found = tiles_.find(id);
    // An id with no tiles is ignored.
    if (found == tiles_.end()) return;
    for (WorldTile* tile : found->second) tile->set_status(ok, current, maximum);
}

void DiscoverPage::set_selected(const std::string& id) {
    for (auto& [world, tiles] : tiles_)
        for (WorldTile* tile : tiles) tile->set_selected(world == id);
}

}  // namespace korva::ui::platform
