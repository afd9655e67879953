#pragma once
// The platform window's news page: a column of news cards.

#include <QString>
#include <QWidget>

#include <vector>

namespace korva::ui::platform {

struct NewsCard {
    QString caption;
    QString title;
    QString text;

    bool operator==(const NewsCard&) const = default;
};

// The three cards the launcher ships with.
std::vector<NewsCard> fixed_news();

class NewsPage : public QWidget {
    Q_OBJECT

public:
    // Card texts may come from a feed: they are shown as written, never read as markup.
    explicit NewsPage(const std::vector<NewsCard>& cards = fixed_news(), QWidget* parent = nullptr);
};

}  // namespace korva::ui::platform
