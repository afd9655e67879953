#pragma once
// The painted widgets of the private presentation: the picture background, the logo, the sidebar entries,
// the account button of the title bar, and the rows and dividers of the account popup. The
// private title bar lives in title_bar.h and the popup in profile_popup.h, both included here.

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace korva::ui {

// A push button that paints itself and remembers whether the pointer is over it.
class HoverButton : public QPushButton {
    Q_OBJECT

public:
    explicit HoverButton(const QString& text, QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

// The window's picture, scaled to cover it and centred, under a dark veil.
class PrivateBackground : public QWidget {
    Q_OBJECT

public:
    explicit PrivateBackground(const QPixmap& picture, QWidget* parent = nullptr);
    void set_picture(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QPixmap scaled_;  // the picture at the last painted size
    QSize scaled_for_;
};

// A one-line label whose text is drawn smaller when its font would not fit the width, as with
// the logo where its own typeface is missing and a wider one stands in.
class FittedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The font the text is drawn with at the current width.
    QFont fitted_font() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A sidebar entry; whether it is the active one is fixed when it is made.
class NavButton : public HoverButton {
    Q_OBJECT

public:
    NavButton(const QString& text, const QIcon& icon, bool active, QWidget* parent = nullptr);

    bool active() const { return active_; }
    void set_active(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_;
};

// The account button of the private title bar: the account's icon, its name and a drop mark.
class ProfileTopButton : public HoverButton {
    Q_OBJECT

public:
    explicit ProfileTopButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row of the account popup; a prominent row stands out without the pointer over it.
class ProfileMenuItem : public HoverButton {
    Q_OBJECT

public:
    ProfileMenuItem(const QString& text, const QIcon& icon, bool prominent, QWidget* parent = nullptr);

    bool prominent() const { return prominent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool prominent_;
};

// A thin line between groups of popup rows.
class ProfileMenuDivider : public QWidget {
    Q_OBJECT

public:
    explicit ProfileMenuDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korva::ui

#include "ui/core/profile_popup.h"
#include "ui/core/title_bar.h"
