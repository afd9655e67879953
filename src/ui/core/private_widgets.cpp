/*
 * Paints the private presentation's custom widgets by hand rather than through the style sheet.
 * HoverButton tracks the pointer through enter and leave events. Its subclasses (the sidebar
 * entry, the title-bar account button and the popup row) read hovered() in paintEvent to choose
 * fills and text colours, and NavButton adds an active mark that its owner switches with
 * set_active. FittedLabel shrinks its font until the text fits, and PrivateBackground keeps a
 * scaled copy of its picture for each widget size.
 */
#include "ui/core/private_widgets.h"

#include <QLinearGradient>
#include <QPainter>

#include "ui/core/style.h"

namespace korva::ui {

namespace {

// Sets only render hints and returns the same painter so a call can wrap it.
QPainter& prepared(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    return painter;
}

// Draws `icon` in a square box of `side` pixels at `left`, centred vertically in `height`.
void draw_icon(QPainter& painter, const QIcon& icon, int left, int side, int height) {
    if (icon.isNull()) return;
    // The box is centred vertically: with height 48 and side 24, its top is at 12.
    icon.paint(&painter, QRect(left, (height - side) / 2, side, side));
}

QFont segoe(int points, QFont::Weight weight = QFont::Normal) {
    return QFont("Segoe UI", points, weight);
}

}  // namespace

HoverButton::HoverButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // With no focus policy a click does not take keyboard focus, so no focus frame is painted.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    // update() is needed because the hover look exists only in the subclasses' paintEvent.
    update();
    QPushButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

QFont FittedLabel::fitted_font() const {
    QFont fitted = font();
    const qreal room = contentsRect().width();
    // Letter spacing stays as it is while the letters shrink, so the size is found in steps.
    for (int step = 0; step < 64 && QFontMetricsF(fitted).horizontalAdvance(text()) > room; ++step) {
        if (fitted.pixelSize() > 0) {
            if (fitted.pixelSize() <= 6) break;
            fitted.setPixelSize(fitted.pixelSize() - 1);
        } else {
            if (fitted.pointSizeF() <= 5) break;
            fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
        }
    }
    return fitted;
}

// A zero width lets the layout squeeze the label, because fitted_font shrinks the text to match.
QSize FittedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void FittedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    prepared(painter);
    painter.setFont(fitted_font());
    painter.setPen(palette().color(foregroundRole()));
    // QLabel's own painting is replaced entirely, and the text is always drawn on one line.
    painter.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), text());
}

PrivateBackground::PrivateBackground(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

void PrivateBackground::set_picture(const QPixmap& picture) {
    picture_ = picture;
    // Clearing the cached size forces a new scaled copy on the next paint.
    scaled_for_ = QSize();
    update();
}

void PrivateBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    prepared(painter);
    if (!picture_.isNull()) {
        // Scaling a large picture smoothly is slow, so it happens once per size, not per paint.
        if (scaled_for_ != size()) {
            // The picture is scaled to cover both dimensions and the overflow is cropped by
            // centring. For example, a 1920×1080 picture in a 1000×800 widget scales by 800/1080
            // to about 1422×800 and is drawn at x = −211.
            scaled_ = picture_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            scaled_for_ = size();
        }
        painter.drawPixmap((width() - scaled_.width()) / 2, (height() - scaled_.height()) / 2, scaled_);
    }
    // The veil is painted even when there is no picture yet.
    painter.fillRect(rect(), QColor(3, 9, 20, 198));
}

NavButton::NavButton(const QString& text, const QIcon& icon, bool active, QWidget* parent)
    : HoverButton(text, parent), active_(active) {
    setIcon(icon);
    setFixedHeight(NAV_HEIGHT);
}

void NavButton::set_active(bool active) {
    active_ = active;
    update();
}

void NavButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    prepared(painter);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is drawn sharp.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The active look wins over the hover look; the text colour below reacts to either one.
    if (active_) {
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0, QColor(16, 95, 176, 155));
        fill.setColorAt(1, QColor(26, 120, 225, 55));
        painter.setBrush(fill);
        painter.setPen(QColor("#267bd1"));
        painter.drawRoundedRect(box, 8, 8);
    } else if (hovered()) {
        painter.setBrush(QColor(25, 91, 158, 72));
        painter.setPen(QColor(38, 96, 153, 150));
        painter.drawRoundedRect(box, 8, 8);
    }
    draw_icon(painter, icon(), 20, NAV_ICON_BOX, height());
    painter.setPen(active_ || hovered() ? QColor(Qt::white) : QColor("#afbdd0"));
    painter.setFont(segoe(11, active_ ? QFont::DemiBold : QFont::Normal));
    // The text starts at x=60, to the right of the icon box at 20, and keeps a 16-pixel right
    // margin.
    painter.drawText(QRect(60, 0, width() - 60 - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

ProfileTopButton::ProfileTopButton(const QString& text, QWidget* parent) : HoverButton(text, parent) {
    setFixedSize(200, 48);
}

void ProfileTopButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    prepared(painter);
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(hovered() ? QColor(15, 29, 49, 230) : QColor(10, 18, 31, 218));
    painter.setPen(hovered() ? QColor("#3b628b") : QColor("#314967"));
    painter.drawRoundedRect(box, 12, 12);
    // The 32-pixel icon at y=8 is centred in the fixed 48-pixel height.
    if (!icon().isNull()) icon().paint(&painter, QRect(12, 8, 32, 32));
    painter.setPen(QColor("#f2f7fd"));
    painter.setFont(segoe(10));
    QRect text_box(52, 0, 116, 48);
    painter.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, text_box.width()));
    painter.setPen(QColor("#8ea2bb"));
    painter.setFont(segoe(13));
    painter.drawText(QRect(172, 0, 16, 48), Qt::AlignCenter, "⌄");
}

ProfileMenuItem::ProfileMenuItem(const QString& text, const QIcon& icon, bool prominent, QWidget* parent)
    : HoverButton(text, parent), prominent_(prominent) {
    setIcon(icon);
    setFixedHeight(MENU_ITEM_HEIGHT);
}

void ProfileMenuItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    prepared(painter);
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A prominent row is always filled, so hovering over it changes nothing but the text colour.
    if (prominent_) {
        painter.setBrush(QColor(19, 43, 75, 220));
        painter.setPen(QColor("#315b86"));
        painter.drawRoundedRect(box, 10, 10);
    } else if (hovered()) {
        painter.setBrush(QColor(27, 63, 105, 155));
        painter.setPen(QColor(49, 91, 134, 175));
        painter.drawRoundedRect(box, 10, 10);
    }
    draw_icon(painter, icon(), 16, MENU_ICON_BOX, height());
    painter.setPen(prominent_ || hovered() ? QColor("#f4f8fd") : QColor("#dce6f3"));
    painter.setFont(segoe(12));
    painter.drawText(QRect(56, 0, width() - 56, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

ProfileMenuDivider::ProfileMenuDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(17);
}

void ProfileMenuDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(QColor("#213b59"), 1));
    // The line runs at y=8, the middle of the fixed 17-pixel height.
    painter.drawLine(0, 8, width(), 8);
}

}  // namespace korva::ui
