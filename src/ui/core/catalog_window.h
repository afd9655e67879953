#pragma once
// The launcher's main window while the full play window is being built: the catalog's worlds
// with their pictures and details, the selection remembered in the configuration.

#include <QMainWindow>

#include <vector>

#include "app/catalog.h"
#include "core/json.h"

class QLabel;
class QListWidget;

namespace korva::ui::core {

class CatalogWindow : public QMainWindow {
    Q_OBJECT

public:
    // Loads the configuration and the catalog from the app data directory.
    explicit CatalogWindow(QWidget* parent = nullptr);

    const std::vector<app::Project>& projects() const { return projects_; }

private:
    void build();
    void show_world(int row);

    korva::core::Json config_;
    std::vector<app::Project> projects_;
    std::vector<const app::ServerProfile*> worlds_;
    QListWidget* list_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* details_ = nullptr;
};

}  // namespace korva::ui::core
