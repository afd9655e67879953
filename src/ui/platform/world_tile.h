#pragma once
// A world's card in the discover page and the catalogue: its cover, season, title, description
// and live status, zooming its cover gently while the pointer is over it.

#include <QPushButton>

#include "services/world_view.h"

class QLabel;
class QVariantAnimation;

namespace korva::ui {
class PictureLoader;
}

namespace korva::ui::platform {

class CoverLabel;

// A caption of a page: the text in capitals, object name `sectionTitle`.
QLabel* section_title(const QString& text);

class WorldTile : public QPushButton {
    Q_OBJECT

public:
    // With `pictures`, the cover decodes through it (after the window's first frame); without,
    // at once.
    WorldTile(services::WorldView view, bool compact = false, PictureLoader* pictures = nullptr,
              QWidget* parent = nullptr);

    const services::WorldView& view() const { return view_; }
    bool compact() const { return compact_; }
    CoverLabel* cover() const { return cover_; }
    QLabel* status_line() const { return status_; }
    QLabel* arrow() const { return arrow_; }

    void set_reduced_motion(bool reduced) { reduced_motion_ = reduced; }
    // "● ОНЛАЙН · current/maximum" (or "● ОНЛАЙН") when `ok`, else "● СТАТУС НЕДОСТУПЕН".
    void set_status(bool ok, int current, int maximum);
    void set_online(bool online) { set_status(online, 0, 0); }
    void set_selected(bool selected);
    // "MAINTENANCE" and "CLOSED" replace the status line until the next set_status.
    void set_access(const QString& mode, bool allowed);

signals:
    void opened(const services::WorldView& view);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void zoom_to(double zoom);
    void show_status(const QString& text, bool online);

    services::WorldView view_;
    bool compact_;
    bool reduced_motion_ = false;
    CoverLabel* cover_;
    QLabel* status_;
    QLabel* arrow_;
    QVariantAnimation* zoom_;
};

// The picture a tile or a featured frame shows: the view's image, else its poster.
QString cover_path(const services::WorldView& view);

}  // namespace korva::ui::platform
