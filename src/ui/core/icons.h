#pragma once
// The packaged application, action and navigation icons, each read from disk once and kept for the life of
// the process.

#include <QIcon>

namespace korva::ui {

inline constexpr int ACTION_ICON_COUNT = 9;
inline constexpr int NAV_ICON_COUNT = 6;

// The launcher's own icon.
QIcon korva_app_icon();

// "korva-action-{index}.png" for 0..8; an empty icon for any other index.
QIcon korva_button_icon(int index);

// "korva-nav-{home,worlds,news,mods,settings,profile}.png" for 0..5; an empty icon otherwise.
QIcon korva_nav_icon(int index);

}  // namespace korva::ui
