/*
 * Paints world cards and computes the values they show. Free functions work out the badge text,
 * the height a card grows to on hover, and the status word and colour. ServerCard holds a copy of
 * the server, its cover, its state flags and a cached scaled cover, and every setter calls
 * update() so that paintEvent redraws from that state. Hover growth starts only after
 * configure_hover_expansion. Enter and leave events then run a QVariantAnimation whose values
 * become the fixed height. paintEvent switches from filling the card with the cover to fitting the
 * whole cover once the card is more than 8 pixels above its compact height.
 */
#include "ui/core/server_card.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "ui/core/drop_shadow.h"

namespace korva::ui {

namespace {

// Gap between the widget's edge and the drawn frame, also passed to the DropShadow so the shadow
// lines up with the frame.
constexpr int FRAME_INSET = 3;
constexpr int CORNER_RADIUS = 16;
constexpr int HOVER_ANIMATION_MS = 220;

const QColor AMBER("#fbbf24");
const QColor GREY("#94a3b8");
const QColor GREEN("#22c55e");

}  // namespace

QString server_badge(const app::ServerProfile& server) {
    return QString::fromStdString(server.minecraft_version);
}

int expanded_card_height(int card_width, QSize picture, int compact_height, int limit) {
    // With no usable picture (isEmpty also covers a zero width), compact 190 and limit 360 give
    // min(360, 290) = 290.
    if (picture.isEmpty()) return std::min(limit, compact_height + 100);
    // Half-way cases round to even, so a 202.5 pixel picture is 202 high, as the layout was drawn.
    double aspect =
        std::nearbyint(static_cast<double>(card_width - 2 * FRAME_INSET) * picture.height() / picture.width());
    // For a 416-wide card and an 800×400 picture: 410 × 400 / 800 = 205, plus 6 gives 211, capped
    // at 360, then raised to 190 + 70 = 260. Because the max comes after the min, compact + 70
    // wins even when `limit` is smaller.
    int height = static_cast<int>(aspect) + 2 * FRAME_INSET;
    return std::max(std::min(height, limit), compact_height + 70);
}

CardStatus card_status(const QString& access_mode, const std::string& visibility, std::optional<bool> online) {
    // The checks run in order: access mode first, then visibility, then the ping result. A
    // coming-soon world under maintenance therefore shows the maintenance word.
    if (access_mode == "MAINTENANCE") return {"Техработы", AMBER};
    if (access_mode == "CLOSED") return {"Закрыта", AMBER};
    if (visibility == "coming_soon") return {"Скоро", AMBER};
    // An empty optional means no check has answered yet.
    if (!online) return {"Проверка…", GREY};
    if (*online) return {"Онлайн", GREEN};
    return {"Недоступен", GREY};
}

ServerCard::ServerCard(const app::ServerProfile& server, const QPixmap& cover, QWidget* parent)
    : QPushButton(parent), server_(server), cover_(cover) {
    setMinimumSize(410, 250);
    setMaximumSize(520, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);

    // The shadow must exist before update_shadow, which dereferences shadow_.
    shadow_ = new DropShadow(this, {}, CORNER_RADIUS, FRAME_INSET);
    update_shadow();

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(HOVER_ANIMATION_MS);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame sets a fixed height, so the surrounding layout reflows as the card
    // grows or shrinks.
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });
}

QSize ServerCard::sizeHint() const {
    // With expansion on, the hint reports the compact height and never the grown one.
    return {minimumWidth(), expansion_ ? compact_height_ : minimumHeight()};
}

void ServerCard::configure_hover_expansion(int compact_height, int expanded_height_limit) {
    expansion_ = true;
    compact_height_ = compact_height;
    expanded_limit_ = expanded_height_limit;
    // From here on the height changes only through the animation.
    setFixedHeight(compact_height);
    updateGeometry();
}

void ServerCard::set_selected(bool selected) {
    selected_ = selected;
    update_shadow();
    update();
}

void ServerCard::set_online(bool online) {
    online_ = online;
    update();
}

void ServerCard::set_access(const QString& mode, bool allowed) {
    // An empty mode counts as OPEN. Upper-casing lets "maintenance" match the upper-case checks in
    // card_status.
    mode_ = mode.isEmpty() ? QString("OPEN") : mode.toUpper();
    allowed_ = allowed;
    update();
}

CardStatus ServerCard::status() const {
    return card_status(mode_, server_.visibility, online_);
}

void ServerCard::update_shadow() {
    shadow_->set_look(selected_ ? ShadowLook{34, {0, 8}, QColor(37, 134, 255, 58)}
                                : ShadowLook{28, {0, 10}, QColor(0, 0, 0, 120)});
}

void ServerCard::animate_height(int target) {
    // Stopping and restarting from the current height lets a hover that reverses mid-animation
    // continue from where the card is, with no jump.
    animation_->stop();
    animation_->setStartValue(height());
    animation_->setEndValue(target);
    animation_->start();
}

void ServerCard::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    if (expansion_)
        animate_height(
            expanded_card_height(width(), cover_.isNull() ? QSize() : cover_.size(), compact_height_, expanded_limit_));
    update();
    QPushButton::enterEvent(event);
}

void ServerCard::leaveEvent(QEvent* event) {
    hovered_ = false;
    if (expansion_) animate_height(compact_height_);
    update();
    QPushButton::leaveEvent(event);
}

void ServerCard::set_cover(const QPixmap& cover) {
    cover_ = cover;
    // An empty cache fails the isNull test in scaled_cover, which forces a new scale on the next
    // paint.
    scaled_cover_ = QPixmap();
    update();
}

// Smooth scaling of a large picture is costly and every hover or status change repaints the
// card, so the scaled picture is kept until the card's size or fit changes.
const QPixmap& ServerCard::scaled_cover(QSize size, bool whole_picture) {
    if (scaled_cover_size_ != size || scaled_cover_whole_ != whole_picture || scaled_cover_.isNull()) {
        scaled_cover_ = cover_.scaled(size, whole_picture ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding,
                                      Qt::SmoothTransformation);
        scaled_cover_size_ = size;
        scaled_cover_whole_ = whole_picture;
    }
    return scaled_cover_;
}

void ServerCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    QRectF frame = QRectF(rect()).adjusted(FRAME_INSET, FRAME_INSET, -FRAME_INSET, -FRAME_INSET);
    QPainterPath outline;
    outline.addRoundedRect(frame, CORNER_RADIUS, CORNER_RADIUS);
    painter.setClipPath(outline);

    if (!cover_.isNull()) {
        // Grown on hover, the card shows the whole picture; otherwise the picture fills the card.
        bool whole_picture = expansion_ && height() > compact_height_ + 8;
        const QPixmap& scaled = scaled_cover(frame.size().toSize(), whole_picture);
        // The cover is centred. When filling, it overflows the frame and the rounded clip trims
        // it; when fitting the whole picture, bands may remain beside or below it.
        QPointF origin(frame.center().x() - scaled.width() / 2.0, frame.center().y() - scaled.height() / 2.0);
        painter.drawPixmap(origin, scaled);
    }

    // The shade starts 45 pixels down and darkens toward the bottom, where the name and status are
    // drawn.
    QLinearGradient shade(0, 45, 0, height());
    shade.setColorAt(0, QColor(5, 10, 20, 12));
    shade.setColorAt(0.55, QColor(8, 13, 24, 80));
    shade.setColorAt(1, QColor(6, 10, 19, 245));
    painter.fillRect(rect(), shade);

    // Clipping is turned off so the border stroke along the outline is not half cut away.
    painter.setClipping(false);
    // Selection takes precedence over hover for the border colour.
    QColor border = selected_ ? QColor(34, 211, 238, 140) : hovered_ ? QColor(34, 211, 238, 184) : QColor("#34425d");
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    // The badge is anchored to the right edge: 103 from the right and 82 wide, which leaves a
    // 21-pixel margin.
    QRectF badge(width() - 103, 16, 82, 29);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(16, 25, 39, 225));
    painter.drawRoundedRect(badge, 10, 10);
    painter.setPen(QColor("#d8eaff"));
    painter.setFont(QFont("Segoe UI", 9, QFont::Bold));
    painter.drawText(badge, Qt::AlignCenter, server_badge(server_));

    painter.setPen(Qt::white);
    painter.setFont(QFont("Segoe UI", 16, QFont::Bold));
    // The name and status baselines are measured from the bottom, so they follow the card as its
    // height animates.
    painter.drawText(QPointF(22, height() - 48), QString::fromStdString(server_.name));

    CardStatus shown = status();
    painter.setPen(shown.colour);
    painter.setFont(QFont("Segoe UI", 10));
    painter.drawText(QPointF(22, height() - 24),
                     "●  " + shown.word + "     " + QString::fromStdString(server_.loader).toUpper());
}

}  // namespace korva::ui
