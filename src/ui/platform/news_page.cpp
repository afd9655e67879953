/*
 * Builds the news page as a titled column of framed cards, one per NewsCard, each holding caption,
 * title and text labels styled by object name.
 */
#include "ui/platform/news_page.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/core/plain_text.h"

namespace korva::ui::platform {

std::vector<NewsCard> fixed_news() {
    return {
        {"KORVA", "Платформа миров", "Новая навигация объединяет официальные миры и личные сборки в одном окне."},
        {"RIVETHOLM", "Season II", "Индустриальный мир готовится к следующему этапу технического тестирования."},
        {"LAUNCHER", "Private Global Update",
         "Сборка доступна только на этом компьютере и не входит в публичный канал обновлений."},
    };
}

NewsPage::NewsPage(const std::vector<NewsCard>& cards, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 30, 40, 40);
    auto* title = new QLabel("НОВОСТИ", this);
    title->setObjectName("pageTitle");
    column->addWidget(title);
    for (const NewsCard& card : cards) {
        auto* frame = new QFrame(this);
        frame->setObjectName("contentCard");
        auto* lines = new QVBoxLayout(frame);
        for (const auto& [text, name] :
             {std::pair{card.caption, "eyebrow"}, std::pair{card.title, "cardTitle"}, std::pair{card.text, "muted"}}) {
            auto* line = new QLabel(text, frame);
            line->setObjectName(name);
            // Only the body text wraps; the caption and the title stay on one line.
            line->setWordWrap(line->objectName() == "muted");
            lines->addWidget(line);
        }
        column->addWidget(frame);
    }
    // The stretch keeps the cards at the top when the page is taller than they are.
    column->addStretch(1);
    // This comes after the loop, when every card's labels are already children of this page.
    show_as_plain_text(this);
}

}  // namespace korva::ui::platform
