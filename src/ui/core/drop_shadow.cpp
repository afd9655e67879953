/*
 * Produces blurred shadow pictures and the DropShadow widget that shows them. shadow_picture
 * paints the rounded outline as an alpha mask, blurs the alpha with repeated box passes and tints
 * it with the look's colour. For outlines large enough, paintEvent stretches one cached picture
 * per blur, colour and radius over the widget using fixed borders. Smaller outlines get their own
 * exact picture, kept in picture_. The widget follows its target through an event filter: it moves
 * on move and resize, and it reparents, restacks and shows or hides on parent, z-order and
 * visibility changes.
 */
#include "ui/core/drop_shadow.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace korva::ui {

namespace {

// One pass of a box blur of width 2 * reach + 1 along a line of `count` values `stride` apart;
// outside the line counts as transparent.
void box_blur_line(std::vector<int>& values, int start, int count, int stride, int reach) {
    // The line is copied first so that every sum reads unblurred values while results are written
    // back in place.
    std::vector<int> line(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        line[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(start + i * stride)];
    const int width = 2 * reach + 1;
    int sum = 0;
    // Primes the running sum with the first reach values, so at i = 0 the window covers indices
    // 0..reach. Positions before the start count as zero.
    for (int i = 0; i < std::min(reach, count); ++i) sum += line[static_cast<std::size_t>(i)];
    for (int i = 0; i < count; ++i) {
        if (i + reach < count) sum += line[static_cast<std::size_t>(i + reach)];
        if (i - reach - 1 >= 0) sum -= line[static_cast<std::size_t>(i - reach - 1)];
        // Divides by the full width even at the ends, which fades the edges toward transparent;
        // adding width / 2 rounds to the nearest integer. For example, with reach 1 the values 0,
        // 255, 0 give (255 + 1) / 3 = 85 in the middle.
        values[static_cast<std::size_t>(start + i * stride)] = (sum + width / 2) / width;
    }
}

// Three box passes each way come close to a Gaussian blur that fades out `blur` pixels away.
void blur_alpha(std::vector<int>& alpha, int width, int height, int blur) {
    const double sigma = blur / 3.0;
    // Picks the box half-width from sigma = blur / 3, with a minimum of 1. For example, blur 12
    // gives sigma 4, and sqrt(65) ≈ 8.06 leads to (8.06 − 1) / 2 ≈ 3.53, which rounds to a reach
    // of 4.
    const int reach = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) box_blur_line(alpha, y * width, width, 1, reach);
        for (int x = 0; x < width; ++x) box_blur_line(alpha, x, height, width, reach);
    }
}

// The smallest outline a shared picture is made for: corners, blur on both sides of each
// edge, and a two-pixel middle that stretches.
QSize stretchable_outline(qreal radius, int blur) {
    // For example, radius 10 and blur 12 give 2 * (10 + 12) + 2 = 46 pixels a side.
    const int side = 2 * (static_cast<int>(std::ceil(radius)) + blur) + 2;
    return {side, side};
}

QMargins stretch_margins(QSize picture) {
    // Leaves exactly two middle pixels to stretch. A 70-pixel picture (outline 46 plus blur 12 on
    // each side) gets margins of 34.
    const int x = (picture.width() - 2) / 2;
    const int y = (picture.height() - 2) / 2;
    return {x, y, x, y};
}

// Shared pictures by look and corner radius; widgets live on the window thread only.
const QPixmap& shared_picture(qreal radius, const ShadowLook& look) {
    using Key = std::tuple<int, QRgb, qreal>;
    // Entries are never evicted, so one picture stays for each distinct blur, RGBA colour and
    // radius used. The offset is left out of the key because it only moves the widget.
    static std::map<Key, QPixmap> pictures;
    Key key{look.blur, look.colour.rgba(), radius};
    auto found = pictures.find(key);
    if (found == pictures.end())
        found =
            pictures
                .emplace(key, QPixmap::fromImage(shadow_picture(stretchable_outline(radius, look.blur), radius, look)))
                .first;
    return found->second;
}

}  // namespace

QImage shadow_picture(QSize outline, qreal radius, const ShadowLook& look) {
    // A negative blur is treated as none.
    const int blur = std::max(0, look.blur);
    const QSize size = outline + QSize(2 * blur, 2 * blur);
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(blur, blur), QSizeF(outline)), radius, radius);
    }
    std::vector<int> alpha(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()));
    for (int y = 0; y < size.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        // Only the mask's alpha is kept, since the shape was painted in black just to get
        // coverage.
        for (int x = 0; x < size.width(); ++x) alpha[static_cast<std::size_t>(y * size.width() + x)] = qAlpha(row[x]);
    }
    if (blur > 0) blur_alpha(alpha, size.width(), size.height(), blur);

    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    const QRgb colour = look.colour.rgb();
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Scales the blurred coverage by the look's alpha. For example, coverage 128 with
            // alpha 64 gives 128 * 64 / 255 = 32.
            const int a = alpha[static_cast<std::size_t>(y * size.width() + x)] * look.colour.alpha() / 255;
            // The image is in a premultiplied format, so each pixel is premultiplied before it is
            // stored.
            row[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), a));
        }
    }
    return shadow;
}

DropShadow::DropShadow(QWidget* target, const ShadowLook& look, qreal radius, int inset)
    : QWidget(target->parentWidget()), target_(target), look_(look), radius_(radius), inset_(inset) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // When the target is destroyed, the shadow hides at once and deletes itself through the event
    // loop.
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow_parent();
}

void DropShadow::set_look(const ShadowLook& look) {
    if (look == look_) return;
    look_ = look;
    // Clearing picture_ makes paintEvent rebuild the small-outline picture with the new look. The
    // geometry is recomputed too, because blur and offset decide the widget's rectangle.
    picture_ = QPixmap();
    follow_geometry();
    update();
}

QSize DropShadow::outline_size() const {
    return target_->size() - QSize(2 * inset_, 2 * inset_);
}

void DropShadow::follow_parent() {
    // Reparents to stay a sibling of the target. With no parent it is only positioned, not stacked
    // or shown.
    if (parentWidget() != target_->parentWidget()) setParent(target_->parentWidget());
    follow_geometry();
    if (!parentWidget()) return;
    stackUnder(target_);
    // isVisibleTo the parent follows the target's own shown or hidden state, independent of
    // whether the whole window is visible.
    setVisible(target_->isVisibleTo(parentWidget()));
}

void DropShadow::follow_geometry() {
    // Example: a target at (100,100) sized 200x80 with inset 4, offset (0,6) and blur 12 gives an
    // outline at (104,110) sized 192x72 and a widget at (92,98) sized 216x96.
    const QRect outline = target_->geometry().adjusted(inset_, inset_, -inset_, -inset_).translated(look_.offset);
    setGeometry(outline.adjusted(-look_.blur, -look_.blur, look_.blur, look_.blur));
}

bool DropShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                follow_geometry();
                break;
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
            case QEvent::Show:
            case QEvent::Hide:
                follow_parent();
                break;
            default:
                break;
        }
    }
    // The shadow only watches, so every event goes on to the target unfiltered.
    return QWidget::eventFilter(watched, event);
}

void DropShadow::paintEvent(QPaintEvent*) {
    const QSize outline = outline_size();
    // An inset of half the target's size or more leaves no outline, and nothing is drawn.
    if (outline.isEmpty()) return;
    QPainter painter(this);
    const QSize smallest = stretchable_outline(radius_, look_.blur);
    // The shared picture is stretched only when the outline is at least as large as the one it was
    // made for; otherwise its corners would overlap.
    if (outline.width() >= smallest.width() && outline.height() >= smallest.height()) {
        const QPixmap& shared = shared_picture(radius_, look_);
        qDrawBorderPixmap(&painter, rect(), stretch_margins(shared.size()), shared);
        return;
    }
    // The private picture is rebuilt only when the look was reset or the outline size changed
    // since the last paint.
    if (picture_.isNull() || picture_outline_ != outline) {
        picture_ = QPixmap::fromImage(shadow_picture(outline, radius_, look_));
        picture_outline_ = outline;
    }
    painter.drawPixmap(0, 0, picture_);
}

}  // namespace korva::ui
