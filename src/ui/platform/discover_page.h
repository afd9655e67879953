#pragma once
// The home page of the platform window: a featured world, the worlds played last, what is new in
// the network, and the fixed event and news cards.

#include <QScrollArea>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "services/world_view.h"

namespace korva::ui {
class PictureLoader;
}

namespace korva::ui::platform {

class WorldTile;

class DiscoverPage : public QScrollArea {
    Q_OBJECT

public:
    // The first view is the featured world; `recent_ids` name the worlds played last (unknown
    // ids and repeats are skipped, at most three shown). Pictures decode through `pictures`
    // when given.
    DiscoverPage(std::vector<services::WorldView> views, const std::vector<std::string>& recent_ids,
                 bool reduced_motion, PictureLoader* pictures = nullptr, QWidget* parent = nullptr);

    // The tiles of each world (the featured world has none).
    const std::map<std::string, std::vector<WorldTile*>>& tiles() const { return tiles_; }

    void update_status(const std::string& id, bool ok, int current, int maximum);
    void set_selected(const std::string& id);

signals:
    void world_requested(const services::WorldView& view);

private:
    WorldTile* tile(const services::WorldView& view, bool reduced_motion, PictureLoader* pictures);

    std::vector<services::WorldView> views_;
    std::map<std::string, std::vector<WorldTile*>> tiles_;
};

}  // namespace korva::ui::platform
