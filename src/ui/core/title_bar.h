#pragma once
// The title bars of the frameless launcher window: dragging the window by the bar (never while
// it is maximised), a double click to toggle maximise, the account button and the window
// controls.

#include <QPoint>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPushButton;

namespace korva::ui {

// What both title bars share: the drag, the double click and the controls' signals.
class WindowTitleBar : public QWidget {
    Q_OBJECT

public:
    explicit WindowTitleBar(QWidget* window);

    QPushButton* profile_button() { return profile_; }
    QPushButton* maximize_button() { return maximize_; }

signals:
    void catalog_requested();
    void profile_requested();
    void maximize_toggle_requested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // Adds the minimise, maximise and close controls (44 x 44, "windowButton") to `row`.
    // Minimise and close act on the window; maximise asks through maximize_toggle_requested.
    void add_window_controls(QHBoxLayout* row, QPushButton* minimize, QPushButton* maximize, QPushButton* close);

    QPushButton* profile_ = nullptr;
    QPushButton* maximize_ = nullptr;

private:
    QWidget* window_;
    std::optional<QPoint> drag_offset_;
};

// The plain presentation's bar: the world list button, the brand, the account button and the
// window controls with their icons.
class TitleBar : public WindowTitleBar {
    Q_OBJECT

public:
    explicit TitleBar(QWidget* window);
};

// The private presentation's bar: the painted account button and text window controls. It has no
// world list button, so it never sends catalog_requested.
class PrivateTitleBar : public WindowTitleBar {
    Q_OBJECT

public:
    explicit PrivateTitleBar(QWidget* window);
};

}  // namespace korva::ui
