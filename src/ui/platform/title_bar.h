#pragma once
// The platform window's title bar: the caption of the page on show, the account button and the
// window controls. Dragging and the double click come from the core window's bar; the window
// connects profile_requested and maximize_toggle_requested to its account menu and maximise.

#include "ui/core/title_bar.h"

class QLabel;

namespace korva::ui::platform {

inline constexpr int TITLE_BAR_HEIGHT = 58;

class TitleBar : public WindowTitleBar {
    Q_OBJECT

public:
    explicit TitleBar(QWidget* window);

    QLabel* context() const { return context_; }
    QPushButton* profile() const { return profile_; }
    QPushButton* minimum() const { return minimum_; }
    QPushButton* maximum() const { return maximize_; }
    QPushButton* close() const { return close_; }

private:
    QLabel* context_;
    QPushButton* minimum_;
    QPushButton* close_;
};

}  // namespace korva::ui::platform
