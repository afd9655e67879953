#pragma once
// The vertical rail at the window's left: home and catalogue, the pinned worlds, the add button,
// and the sections at the bottom. It marks the current route and shows each pinned world's live
// status, update and download progress on its button.

#include <QFrame>
#include <QIcon>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "services/world_view.h"

namespace korva::ui::platform {

class RailButton;

inline constexpr int WORLD_RAIL_WIDTH = 76;

class WorldRail : public QFrame {
    Q_OBJECT

public:
    // A button for each view whose id is among `pinned_ids`, in the order of `views`. A section
    // whose route key has an icon in `icons` shows the icon instead of its glyph.
    WorldRail(const std::vector<services::WorldView>& views, const QStringList& pinned_ids,
              const std::map<QString, QIcon>& icons = {}, QWidget* parent = nullptr);

    void select_world(const QString& id);
    void select_route(const QString& route, const QString& world_id = {});
    // `state` is one of the world statuses; an unknown one reads as unavailable.
    void set_status(const QString& world_id, const QString& state, int current = 0, int maximum = 0);
    void set_update_available(const QString& world_id, bool available);
    void set_download_progress(const QString& world_id, qint64 done, qint64 total);

    const std::map<QString, RailButton*>& buttons() const { return buttons_; }
    const std::map<QString, RailButton*>& section_buttons() const { return section_buttons_; }
    RailButton* add_button() const { return add_button_; }
    const QString& marked_world() const { return marked_world_; }

signals:
    void home_requested();
    void worlds_requested();
    void library_requested();
    void studio_requested();
    void news_requested();
    void downloads_requested();
    void settings_requested();
    void add_requested();
    void world_requested(const korva::services::WorldView& view);
    void world_menu_requested(const korva::services::WorldView& view, const QPoint& global_position);

private:
    RailButton* add_section(const QString& text, const QString& tooltip, const QString& key,
                            void (WorldRail::*signal)(), const std::map<QString, QIcon>& icons);
    RailButton* add_world(const services::WorldView& view);

    std::map<QString, RailButton*> buttons_;
    std::map<QString, RailButton*> section_buttons_;
    RailButton* add_button_ = nullptr;
    QString marked_world_;
};

}  // namespace korva::ui::platform
