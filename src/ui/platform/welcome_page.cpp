/*
 * Builds the welcome page, with a title, a line of text and two buttons that both end it through
 * finished. Also builds section_notice_page, a bare page with a title and a notice. Both pages
 * place their content between stretches.
 */
#include "ui/platform/welcome_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva::ui::platform {

namespace {

// The label is made without a parent; adding it to a layout makes the page its parent.
QLabel* label(const QString& text, const char* object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(70, 50, 70, 50);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(label("ДОБРО ПОЖАЛОВАТЬ В KORVA", "pageTitle"));
    layout->addWidget(label("Выберите готовый мир или создайте собственную сборку Minecraft.", "muted"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    worlds_ = new QPushButton("Играть в миры");
    worlds_->setObjectName("primaryAction");
    custom_ = new QPushButton("Создать свою сборку");
    for (QPushButton* button : {worlds_, custom_}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(46);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // finished carries whether the player chose to build their own pack: false for the worlds
    // button, true for the custom one.
    connect(worlds_, &QPushButton::clicked, this, [this] { emit finished(false); });
    connect(custom_, &QPushButton::clicked, this, [this] { emit finished(true); });
}

// The page is made without a parent, so the caller owns it.
QWidget* section_notice_page(const QString& title, const QString& notice) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(70, 50, 70, 50);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(label(title, "pageTitle"));
    layout->addWidget(label(notice, "muted"));
    // The stretch below is twice the one above, so the text sits at one third of the free height
    // rather than in the middle.
    layout->addStretch(2);
    return page;
}

}  // namespace korva::ui::platform
