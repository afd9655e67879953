#pragma once
// A look of the launcher window. The play flow drives whatever look the window has only through
// the widgets of the contract below, which every look's build() creates (several may point at one
// widget), and through the few looks of states that differ between presentations.

#include <QString>

#include <memory>

#include "app/catalog.h"
#include "ui/core/world_details.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace korva::ui {

class Launcher;
class PictureLoader;
class ServerCard;
class WindowTitleBar;

// The widgets every presentation creates.
struct PresentationWidgets {
    QPushButton* play = nullptr;
    QPushButton* catalog_play = nullptr;
    QProgressBar* progress = nullptr;
    QProgressBar* catalog_progress = nullptr;
    QLabel* status = nullptr;
    QLabel* catalog_status = nullptr;
    QLabel* footer_java = nullptr;
    QLabel* footer_build = nullptr;
    QLabel* details_title = nullptr;
    QLabel* details_version = nullptr;
    QLabel* details_loader = nullptr;
    QLabel* details_players = nullptr;
    QLabel* details_status = nullptr;
    QPushButton* profile = nullptr;
    QPushButton* maximize_button = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* catalog = nullptr;
    QWidget* instances_page = nullptr;  // the private look hosts the library; the plain look has none
};

class Presentation {
public:
    virtual ~Presentation() = default;

    // Creates the window's widgets, fills `window.ui` and shows the current world.
    virtual void build(Launcher& window) = 0;
    virtual QString style_sheet() const = 0;
    // The play button's text, and its icon where the look has one.
    virtual void show_play_label(QPushButton& button, PlayLabel label) const = 0;
    // The maximise control's tool tip, and its text where the look has one.
    virtual void show_maximized(QPushButton& button, bool maximized) const = 0;
    // Opens the look's own account menu; false when it has none and the window's menu opens.
    virtual bool open_profile_menu(Launcher&) { return false; }
};

// The plain look: a title bar over the world list and a details panel, and a footer.
std::unique_ptr<Presentation> plain_presentation();
// The private look: a sidebar and a main column over a picture background.
std::unique_ptr<Presentation> private_presentation();

// Parts both looks build from. A card for the world, its cover on the way, selecting the world
// when clicked and registered as the window's card of that world.
ServerCard* server_card(Launcher& window, PictureLoader& pictures, const app::ServerProfile& world);
// Takes the title bar's account and maximise buttons into the contract and wires its controls;
// answers the bar for the layout.
QWidget* attach_title_bar(Launcher& window, WindowTitleBar* title_bar);
// The column both looks share: the title bar over the pages, which start with `catalog`, over
// the footer.
QVBoxLayout* main_column(Launcher& window, WindowTitleBar* title_bar, QWidget* catalog, QWidget* footer);

}  // namespace korva::ui
