#pragma once
// Every world in a searchable grid with category chips: one, two or three columns as the page's
// width allows.

#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "services/world_view.h"

class QGridLayout;
class QLineEdit;
class QPushButton;

namespace korva::ui {
class PictureLoader;
}

namespace korva::ui::platform {

class WorldTile;

// The chips of the catalogue: label and category value, "ВСЕ" for every world.
inline constexpr const char* CATALOGUE_CHIPS[][2] = {
    {"Все", "ВСЕ"}, {"Tech", "TECH"}, {"RPG", "RPG"}, {"Vanilla", "VANILLA"}, {"Adventure", "ADVENTURE"}};

// The columns for a page of `width`: one below 900 available, three from 1680, else two.
int catalogue_columns(int width);

class WorldsCatalogue : public QWidget {
    Q_OBJECT

public:
    WorldsCatalogue(std::vector<services::WorldView> views, bool reduced_motion, PictureLoader* pictures = nullptr,
                    QWidget* parent = nullptr);

    const std::vector<WorldTile*>& tiles() const { return tiles_; }
    int columns() const { return columns_; }
    const QString& category() const { return category_; }
    QLineEdit* search() const { return search_; }
    const std::map<QString, QPushButton*>& chips() const { return chips_; }

    void update_status(const std::string& id, bool ok, int current, int maximum);
    void set_selected(const std::string& id);
    void choose_category(const QString& category);

signals:
    void world_requested(const services::WorldView& view);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void lay_out(int columns);
    void filter();

    std::vector<services::WorldView> views_;
    std::vector<WorldTile*> tiles_;
    std::vector<QString> search_texts_;
    QGridLayout* grid_;
    QLineEdit* search_;
    std::map<QString, QPushButton*> chips_;
    QString category_ = "ВСЕ";
    int columns_ = 0;
};

}  // namespace korva::ui::platform
