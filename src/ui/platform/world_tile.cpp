/*
 * A world tile is a button with the cover on the left and the world's texts on the right. The
 * cover comes from a PictureLoader when one is given; otherwise the CoverLabel is built from the
 * path itself. Hovering shows an arrow and eases the cover's zoom to 1.02, and leaving returns it
 * to 1. set_status and set_access write the status line, and a click emits opened with the tile's
 * view.
 */
#include "ui/platform/world_tile.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/core/picture_loader.h"
#include "ui/platform/cover_label.h"
#include "ui/platform/style_property.h"

namespace korva::ui::platform {

namespace {

constexpr int ZOOM_MS = 180;
constexpr double HOVER_ZOOM = 1.02;

QLabel* text_label(const std::string& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

QLabel* section_title(const QString& text) {
    auto* label = new QLabel(text.toUpper());
    label->setObjectName("sectionTitle");
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString cover_path(const services::WorldView& view) {
    // An empty image falls back to the poster; if both are empty, the path is empty.
    const std::string& image = view.presentation.image.empty() ? view.presentation.poster : view.presentation.image;
    return QString::fromStdString(image);
}

WorldTile::WorldTile(services::WorldView view, bool compact, PictureLoader* pictures, QWidget* parent)
    : QPushButton(parent), view_(std::move(view)), compact_(compact) {
    setObjectName("worldTile");
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (compact_)
        setFixedHeight(116);
    else
        setMinimumHeight(166);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // With a loader, the label starts without a path and gets its image later; without one, it
    // takes the path directly.
    cover_ = new CoverLabel(pictures ? QString() : cover_path(view_), this);
    cover_->setFixedWidth(compact_ ? 124 : 220);
    if (pictures)
        pictures->load(cover_path(view_), [cover = QPointer<CoverLabel>(cover_)](const QImage& image) {
            if (cover) cover->set_image(image);
        });
    row->addWidget(cover_);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(18, 17, 18, 15);
    text->addWidget(text_label(view_.season, "eyebrow", this));
    text->addWidget(text_label(view_.title, "tileTitle", this));
    QLabel* description = text_label(view_.description, "muted", this);
    description->setWordWrap(true);
    description->setVisible(!compact_);
    text->addWidget(description);
    text->addStretch(1);
    status_ = text_label("● СТАТУС НЕДОСТУПЕН", "worldStatus", this);
    text->addWidget(status_);
    row->addLayout(text, 1);

    arrow_ = text_label("→", "tileArrow", this);
    arrow_->setAlignment(Qt::AlignCenter);
    arrow_->setFixedWidth(30);
    arrow_->hide();
    row->addWidget(arrow_);

    zoom_ = new QVariantAnimation(this);
    zoom_->setDuration(ZOOM_MS);
    zoom_->setEasingCurve(QEasingCurve::OutCubic);
    connect(zoom_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { cover_->set_zoom(value.toDouble()); });
    connect(this, &QPushButton::clicked, this, [this] { emit opened(view_); });
}

void WorldTile::zoom_to(double zoom) {
    // Stopping first lets the new animation start from the current zoom, so leaving midway through
    // a hover zoom reverses from where it stood.
    zoom_->stop();
    // With reduced motion, the zoom jumps straight to its target with no animation.
    if (reduced_motion_) {
        cover_->set_zoom(zoom);
        return;
    }
    zoom_->setStartValue(cover_->zoom());
    zoom_->setEndValue(zoom);
    zoom_->start();
}

void WorldTile::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    arrow_->show();
    zoom_to(HOVER_ZOOM);
}

void WorldTile::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    arrow_->hide();
    zoom_to(1.0);
}

void WorldTile::show_status(const QString& text, bool online) {
    status_->setText(text);
    set_style_property(status_, "online", online);
}

void WorldTile::set_status(bool ok, int current, int maximum) {
    // A failed status overrides the counts: (false, 12, 50) still reads as unavailable.
    if (!ok) return show_status("● СТАТУС НЕДОСТУПЕН", false);
    show_status(maximum > 0 ? QString("● ОНЛАЙН · %1/%2").arg(current).arg(maximum) : QString("● ОНЛАЙН"), true);
}

void WorldTile::set_selected(bool selected) {
    set_style_property(this, "selected", selected);
}

// Only maintenance and closed, in any letter case, change the line; other modes leave the status
// as it is for set_status to decide.
void WorldTile::set_access(const QString& mode, bool) {
    const QString upper = mode.toUpper();
    if (upper == "MAINTENANCE")
        show_status("● ТЕХНИЧЕСКИЕ РАБОТЫ", false);
    else if (upper == "CLOSED")
        show_status("● ДОСТУП ЗАКРЫТ", false);
}

}  // namespace korva::ui::platform
