#pragma once
// The launcher window's layout constants and its two looks, given as Qt style sheets keyed by
// object names: the plain look (title bar over a world list) and the private look (sidebar over
// a picture background).

#include <QString>

namespace korva::ui {

inline constexpr int SPACE_4 = 4;
inline constexpr int SPACE_8 = 8;
inline constexpr int SPACE_12 = 12;
inline constexpr int SPACE_16 = 16;
inline constexpr int SPACE_20 = 20;
inline constexpr int SPACE_24 = 24;
inline constexpr int SPACE_32 = 32;
inline constexpr int NAV_HEIGHT = 48;
inline constexpr int NAV_ICON_BOX = 28;
inline constexpr int MENU_ITEM_HEIGHT = 52;
inline constexpr int MENU_ICON_BOX = 28;

QString plain_style_sheet();
QString private_style_sheet();

}  // namespace korva::ui
