#include "ui/platform/worlds_catalogue.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/platform/centred_content.h"
#include "ui/platform/style_property.h"
#include "ui/platform/world_tile.h"

namespace korva::ui::platform {

namespace {

constexpr int FIRST_COLUMNS = 2;
constexpr int MAX_COLUMNS = 3;
// The page's margins, left and right, and the grid's own.
constexpr int HORIZONTAL_CHROME = 68;

}  // namespace

int catalogue_columns(int width) {
    const int available = std::max(1, width - HORIZONTAL_CHROME);
    if (available < 900) return 1;
    return available >= 1680 ? 3 : 2;
}

WorldsCatalogue::WorldsCatalogue(std::vector<services::WorldView> views, bool reduced_motion, PictureLoader* pictures,
                                 QWidget* parent)
    : QWidget(parent), views_(std::move(views)) {
    setObjectName("worldsCatalogue");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(34, 24, 34, 30);
    auto* title = new QLabel("МИРЫ");
    title->setObjectName("pageTitle");
    column->addWidget(title);

    auto* filters = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setPlaceholderText("Найти мир");
    search_->setMaximumWidth(620);
    filters->addWidget(search_, 1);
    for (const auto& [label, value] : CATALOGUE_CHIPS) {
        auto* chip = new QPushButton(label);
        chip->setObjectName("filterChip");
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("dataActive", QString(value) == category_);
        connect(chip, &QPushButton::clicked, this, [this, value = QString(value)] { choose_category(value); });
        chips_[value] = chip;
        filters->addWidget(chip);
    }
    filters->addStretch(1);
    column->addLayout(filters);
    connect(search_, &QLineEdit::textChanged, this, &WorldsCatalogue::filter);

    auto* scroll = new QScrollArea;
    QWidget* content = centred_content(scroll, 1680);
    auto* top = new QVBoxLayout(content);
    top->setContentsMargins(0, 0, 0, 0);
    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 12, 8, 12);
    grid_->setSpacing(14);
    top->addLayout(grid_);
    top->addStretch(1);
    column->addWidget(scroll, 1);

    for (const services::WorldView& view : views_) {
        auto* tile = new WorldTile(view, false, pictures);
        tile->set_reduced_motion(reduced_motion);
        // A tile the filter hides keeps its cell, so the grid does not reflow under the pointer.
        QSizePolicy policy = tile->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        tile->setSizePolicy(policy);
        connect(tile, &WorldTile::opened, this, &WorldsCatalogue::world_requested);
        tiles_.push_back(tile);
        search_texts_.push_back(
            QString::fromStdString(view.title + " " + view.category + " " + view.description).toLower());
    }
    lay_out(FIRST_COLUMNS);
}

void WorldsCatalogue::lay_out(int columns) {
    if (columns == columns_) return;
    columns_ = columns;
    for (WorldTile* tile : tiles_) grid_->removeWidget(tile);
    for (std::size_t n = 0; n < tiles_.size(); ++n)
        grid_->addWidget(tiles_[n], static_cast<int>(n) / columns, static_cast<int>(n) % columns);
    for (int c = 0; c < MAX_COLUMNS; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void WorldsCatalogue::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out(catalogue_columns(event->size().width()));
}

void WorldsCatalogue::filter() {
    const QString query = search_->text().trimmed().toLower();
    for (std::size_t n = 0; n < tiles_.size(); ++n) {
        const bool matches = query.isEmpty() || search_texts_[n].contains(query);
        const bool in_category = category_ == "ВСЕ" || QString::fromStdString(views_[n].category) == category_;
        tiles_[n]->setVisible(matches && in_category);
    }
}

void WorldsCatalogue::choose_category(const QString& category) {
    category_ = category;
    for (auto& [value, chip] : chips_) set_style_property(chip, "dataActive", value == category_);
    filter();
}

void WorldsCatalogue::update_status(const std::string& id, bool ok, int current, int maximum) {
    for (WorldTile* tile : tiles_)
        if (tile->view().id() == id) tile->set_status(ok, current, maximum);
}

void WorldsCatalogue::set_selected(const std::string& id) {
    for (WorldTile* tile : tiles_) tile->set_selected(tile->view().id() == id);
}

}  // namespace korva::ui::platform
