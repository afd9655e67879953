/*
 * Builds the frameless window's two title bars on one base class, which moves the window by
 * dragging and toggles maximise on a double click. A left press records the cursor's offset from
 * the window frame. The moves that follow either hand the drag to the system or move the window by
 * that offset, and a release clears the offset. Each subclass lays out its own row and then calls
 * add_window_controls. That method styles the three controls and wires minimise and close straight
 * to the window, while maximise only emits a signal for the window to handle.
 */
#include "ui/core/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include "ui/core/icons.h"
#include "ui/core/private_widgets.h"

namespace korva::ui {

WindowTitleBar::WindowTitleBar(QWidget* window) : QWidget(window), window_(window) {
    // Lets the look's background and border rules paint this plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
}

void WindowTitleBar::add_window_controls(QHBoxLayout* row, QPushButton* minimize, QPushButton* maximize,
                                         QPushButton* close) {
    // Matched by each look's windowButton[closeControl="true"] hover rule, which gives the close
    // control alone its red hover.
    close->setProperty("closeControl", true);
    for (QPushButton* control : {minimize, maximize, close}) {
        control->setObjectName("windowButton");
        control->setFixedSize(44, 44);
        // Clicking a window control leaves keyboard focus where it was.
        control->setFocusPolicy(Qt::NoFocus);
        row->addWidget(control);
    }
    maximize_ = maximize;
    connect(minimize, &QPushButton::clicked, this, [this] { window_->showMinimized(); });
    connect(maximize, &QPushButton::clicked, this, &WindowTitleBar::maximize_toggle_requested);
    connect(close, &QPushButton::clicked, this, [this] { window_->close(); });
}

void WindowTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The offset is measured from the frame's top-left corner. A press at global (500, 300) on
        // a window framed at (400, 280) stores (100, 20). A later move to (650, 310) then places
        // the frame at (550, 290).
        drag_offset_ = event->globalPosition().toPoint() - window_->frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (drag_offset_ && (event->buttons() & Qt::LeftButton) && !window_->isMaximized()) {
        // The system moves the window where it can: under Wayland a window cannot place itself,
        // and elsewhere the system's move snaps and crosses screens as players expect.
        if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemMove()) {
            // Once the system owns the move, later move events of this press no longer take the
            // manual branch, because the offset is gone.
            drag_offset_.reset();
            event->accept();
            return;
        }
        window_->move(event->globalPosition().toPoint() - *drag_offset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void WindowTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    drag_offset_.reset();
    QWidget::mouseReleaseEvent(event);
}

void WindowTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit maximize_toggle_requested();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

TitleBar::TitleBar(QWidget* window) : WindowTitleBar(window) {
    setObjectName("topbar");
    setFixedHeight(76);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 14, 0);
    row->setSpacing(12);

    auto* catalog = new QPushButton("▦", this);
    catalog->setObjectName("squareButton");
    catalog->setFixedSize(42, 42);
    connect(catalog, &QPushButton::clicked, this, &WindowTitleBar::catalog_requested);

    auto* brand = new QLabel("KORVA", this);
    brand->setObjectName("brand");

    profile_ = new QPushButton("◆  Войти", this);
    profile_->setObjectName("profileButton");
    connect(profile_, &QPushButton::clicked, this, &WindowTitleBar::profile_requested);

    row->addWidget(catalog);
    row->addWidget(brand);
    row->addStretch(1);
    row->addWidget(profile_);

    auto control = [this](int icon, const char* tip) {
        auto* button = new QPushButton(this);
        button->setIcon(korva_button_icon(icon));
        button->setIconSize(QSize(30, 30));
        button->setToolTip(tip);
        return button;
    };
    QPushButton* minimize = control(7, "Свернуть");
    QPushButton* maximize = control(1, "Развернуть");
    QPushButton* close = control(6, "Закрыть");
    add_window_controls(row, minimize, maximize, close);
}

PrivateTitleBar::PrivateTitleBar(QWidget* window) : WindowTitleBar(window) {
    setObjectName("privateTitlebar");
    setFixedHeight(82);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 12, 12, 8);
    row->setSpacing(8);

    profile_ = new ProfileTopButton("Войти", this);
    profile_->setObjectName("profileButton");
    profile_->setIcon(korva_nav_icon(5));
    connect(profile_, &QPushButton::clicked, this, &WindowTitleBar::profile_requested);

    row->addStretch(1);
    row->addWidget(profile_);
    // The private bar's controls are plain glyph text with no icons, and only maximise gets a
    // tooltip.
    auto* minimize = new QPushButton("—", this);
    auto* maximize = new QPushButton("□", this);
    maximize->setToolTip("Развернуть");
    auto* close = new QPushButton("×", this);
    add_window_controls(row, minimize, maximize, close);
}

}  // namespace korva::ui
