/*
 * Lays out the title bar in one row: the page caption on the left, the account button pushed right
 * by a stretch, then the minimise, maximise and close buttons added through add_window_controls.
 * The account button only forwards its click as profile_requested.
 */
#include "ui/platform/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace korva::ui::platform {

TitleBar::TitleBar(QWidget* window)
    : WindowTitleBar(window),
      context_(new QLabel("KORVA / DISCOVER", this)),
      minimum_(new QPushButton("—", this)),
      close_(new QPushButton("×", this)) {
    setObjectName("platformTitleBar");
    setFixedHeight(TITLE_BAR_HEIGHT);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 0, 10, 0);

    context_->setObjectName("titleContext");
    context_->setTextFormat(Qt::PlainText);
    profile_ = new QPushButton("Войти", this);
    profile_->setObjectName("accountButton");
    connect(profile_, &QPushButton::clicked, this, &WindowTitleBar::profile_requested);

    row->addWidget(context_);
    row->addStretch(1);
    row->addWidget(profile_);
    // The maximise button is passed here only as an argument; the loop below reaches it through
    // the inherited maximize_, so the loop must follow this call.
    add_window_controls(row, minimum_, new QPushButton("□", this), close_);
    // This bar's controls are a little narrower than the core window's and named for its sheet.
    for (QPushButton* control : {minimum_, maximize_, close_}) {
        control->setObjectName("windowControl");
        control->setFixedSize(43, 40);
    }
}

}  // namespace korva::ui::platform
