#pragma once
// A world's card in the world list: a push button that paints the world's cover, name, game
// version badge and live status itself, and that can grow on hover to show more of the cover.

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>

#include <optional>

#include "app/catalog.h"

class QVariantAnimation;

namespace korva::ui {

class DropShadow;

// The text of a world's badge: its game version.
QString server_badge(const app::ServerProfile& server);

// The height a card grows to on hover. Without a picture: the smaller of `limit` and
// compact + 100. With one: the height that shows the whole picture across the card (6 pixels of
// frame included), at most `limit` and then at least compact + 70.
int expanded_card_height(int card_width, QSize picture, int compact_height, int limit);

struct CardStatus {
    QString word;
    QColor colour;

    bool operator==(const CardStatus&) const = default;
};

// The status a card shows, by the first rule that applies: the access mode (maintenance,
// closed), a world announced as coming soon, a server not yet checked, online, unavailable.
CardStatus card_status(const QString& access_mode, const std::string& visibility, std::optional<bool> online);

class ServerCard : public QPushButton {
    Q_OBJECT

public:
    ServerCard(const app::ServerProfile& server, const QPixmap& cover, QWidget* parent = nullptr);

    const app::ServerProfile& server() const { return server_; }
    // Replaces the cover picture (covers are decoded after the window first shows).
    void set_cover(const QPixmap& cover);

    // Fixes the card at `compact_height` and lets it grow on hover up to `expanded_height_limit`.
    void configure_hover_expansion(int compact_height = 190, int expanded_height_limit = 360);
    void set_selected(bool selected);
    void set_online(bool online);
    void set_access(const QString& mode, bool allowed);

    bool selected() const { return selected_; }
    bool hovered() const { return hovered_; }
    CardStatus status() const;
    const QString& access_mode() const { return mode_; }
    bool access_allowed() const { return allowed_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animate_height(int target);
    void update_shadow();
    const QPixmap& scaled_cover(QSize size, bool whole_picture);

    app::ServerProfile server_;
    QPixmap cover_;
    QPixmap scaled_cover_;
    QSize scaled_cover_size_;
    bool scaled_cover_whole_ = false;
    bool hovered_ = false;
    bool selected_ = false;
    std::optional<bool> online_;
    QString mode_ = "OPEN";
    bool allowed_ = true;
    bool expansion_ = false;
    int compact_height_ = 0;
    int expanded_limit_ = 0;
    DropShadow* shadow_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace korva::ui
