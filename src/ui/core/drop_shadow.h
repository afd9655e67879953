#pragma once
// A soft shadow under a widget with a rounded outline (the world cards, the large play button).
// It is a sibling just below the widget that follows the widget's place, size and visibility,
// and paints a blurred outline made once per look and stretched to size. A graphics effect
// would render and blur the widget itself on every repaint, which made up most of the window's
// first frame and of each step of a card's hover animation.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace korva::ui {

struct ShadowLook {
    int blur = 0;  // how far the shadow reaches beyond the outline, in pixels
    QPoint offset;
    QColor colour;

    bool operator==(const ShadowLook&) const = default;
};

// The blurred outline: a rounded rectangle of `outline` size and `radius` corners, painted in
// `look.colour` and blurred, on a transparent picture `look.blur` larger on every side.
QImage shadow_picture(QSize outline, qreal radius, const ShadowLook& look);

class DropShadow : public QWidget {
    Q_OBJECT

public:
    // The widget's outline is its rectangle less `inset` on every side, with `radius` corners.
    // The shadow lives as long as the widget and moves with it to any new parent.
    DropShadow(QWidget* target, const ShadowLook& look, qreal radius, int inset = 0);

    void set_look(const ShadowLook& look);
    const ShadowLook& look() const { return look_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow_parent();
    void follow_geometry();
    QSize outline_size() const;

    QWidget* target_;
    ShadowLook look_;
    qreal radius_;
    int inset_;
    QPixmap picture_;  // the whole shadow for outlines too small to stretch a shared one
    QSize picture_outline_;
};

}  // namespace korva::ui
