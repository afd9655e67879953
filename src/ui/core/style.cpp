/*
 * Holds the launcher's two looks as raw Qt style sheet strings and hands each one out as a
 * QString. Both sheets begin with a QWidget rule that sets the font, the text colour and a
 * transparent background for every widget. They then style widgets by class and by object name
 * (topbar, privateTitlebar, playLarge and others), so a widget takes a look's named rule only once
 * its object name is set. Each sheet is complete on its own and restates the base rules, so
 * switching looks means applying the other sheet whole rather than layering one over the other.
 */
#include "ui/core/style.h"

namespace korva::ui {

namespace {

// Qt style sheets take alpha as 0..255; percentages below are rounded to that scale. Every widget
// is transparent over the window's colour, except the windows of their own (dialogs, message
// boxes, menus), which take the window's colour so they are never painted see-through, and
// check boxes draw a visible box on the dark ground.
constexpr const char* PLAIN_STYLE = R"(
QWidget { font-family: "Segoe UI"; font-size: 14px; color: #f4f7fb; background: transparent; }
QMainWindow { background: #080d17; }
QDialog, QMenu { background: #080d17; }
QDialog#settingsDialog { background: #111827; }
QWidget#topbar { background: #101622; border-bottom: 1px solid #1b2638; }
QLabel#brand { font-size: 28px; font-weight: 800; letter-spacing: 2px; color: #ffffff; }
QLabel#dialogTitle { font-size: 24px; font-weight: bold; }
QLabel#muted { color: #8d9ab2; }
QLabel#valueBadge { background: #202a3c; border-radius: 8px; padding: 8px 12px; }
QWidget#catalogPage { background: #080d17; }
QWidget#launcherFooter { background: #080d17; border-top: 1px solid #1b2737; }
QPushButton {
    background: #20283a; border: 1px solid #35405a; border-radius: 9px; padding: 10px 16px; color: #edf3ff;
}
QPushButton:hover { background: #2a354c; }
QPushButton#primary { background: #2196f3; border: none; font-weight: bold; font-size: 16px; padding: 13px 26px; }
QPushButton#primary:hover { background: #42a8f5; }
QPushButton#playLarge {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #0891b2, stop: 0.55 #2563eb, stop: 1 #6d28d9);
    border: none; border-radius: 12px; font-size: 17px; font-weight: 800;
}
QPushButton#playLarge:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #0aa0c2, stop: 0.55 #2d6df2, stop: 1 #7833e8);
}
QPushButton#playLarge:pressed {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #087f9c, stop: 0.55 #2258cc, stop: 1 #5e22bd);
}
QPushButton#secondaryButton {
    background: rgba(255, 255, 255, 3); border: 1px solid rgba(100, 120, 150, 102); border-radius: 10px;
    color: #cbd5e1;
}
QPushButton#secondaryButton:hover {
    background: rgba(255, 255, 255, 6); border: 1px solid rgba(120, 145, 180, 153);
}
QFrame#detailsPanel { background: #0d1422; border: 1px solid #1d2a3b; border-radius: 18px; }
QFrame#metaBox { background: #0b1220; border: 1px solid #1c293a; border-radius: 12px; }
QPushButton#squareButton { background: #1b2332; border: 1px solid #2b3549; }
QPushButton#profileButton { background: #171e2b; border: 1px solid #29354a; }
QPushButton#windowButton { background: transparent; border: none; font-size: 18px; }
QPushButton#windowButton:hover { background: #273248; }
QPushButton#windowButton[closeControl="true"]:hover { background: rgba(239, 68, 68, 36); }
QLineEdit { background: #171e2b; border: 1px solid #35405a; border-radius: 8px; padding: 10px; }
QCheckBox::indicator {
    width: 16px; height: 16px; background: #171e2b; border: 1px solid #35405a; border-radius: 4px;
}
QCheckBox::indicator:checked { background: #2196f3; border: 1px solid #2196f3; }
QProgressBar {
    background: #20283a; border: none; border-radius: 4px; min-height: 8px; max-height: 8px;
}
QProgressBar::chunk { background: #2196f3; border-radius: 4px; }
)";

// The private look relies more on translucency: many backgrounds and borders are rgba with alpha
// on the 0..255 scale. The sidebar's rgba(3, 8, 18, 238) is about 93% opaque, and the title bar's
// rgba(3, 8, 18, 118) about 46%. Unlike the plain sheet, it styles disabled buttons and restyles
// scroll bars: 9 px thick, handles no shorter than 48 px, and the add-line and sub-line arrow
// buttons shrunk to zero size so only the track and handle show. Its close-control hover is
// stronger, alpha 130 against the plain look's 36.
constexpr const char* PRIVATE_STYLE = R"(
QWidget { font-family: "Segoe UI"; font-size: 14px; color: #eef6ff; background: transparent; }
QMainWindow { background: #030914; }
QDialog, QMenu { background: #030914; }
QDialog#settingsDialog { background: #07101e; }
QWidget#privateSidebar {
    background: rgba(3, 8, 18, 238); border-right: 1px solid rgba(30, 49, 74, 220);
}
QWidget#privateTitlebar { background: rgba(3, 8, 18, 118); }
QLabel#privateLogo {
    font-family: Georgia; font-size: 31px; font-weight: bold; letter-spacing: 4px; color: #f5f9ff;
}
QLabel#privateLogoSub { font-size: 10px; letter-spacing: 5px; color: #7894b8; }
QLabel#privateWelcome { font-size: 18px; color: #a8b6c9; }
QLabel#privateHero {
    font-family: Georgia; font-size: 48px; font-weight: 600; letter-spacing: 4px; color: #ffffff;
}
QLabel#privateSection { font-size: 10px; font-weight: bold; letter-spacing: 3px; color: #7894b8; }
QLabel#muted { color: #8495ae; }
QPushButton {
    background: #0d1726; border: 1px solid #1e314a; border-radius: 10px; padding: 10px 16px; color: #edf5ff;
}
QPushButton:hover { background: #182a43; border: 1px solid #398ee9; }
QPushButton:disabled { background: #101827; border: 1px solid #233249; color: #66778e; }
QPushButton#communityButton {
    background: rgba(10, 22, 38, 175); border-radius: 8px; padding: 0 2px; font-size: 11px; color: #8da0b8;
}
QPushButton#communityButton:hover { color: #f4f7fc; border: 1px solid #2586ff; }
QPushButton#windowButton { background: transparent; border: none; font-size: 18px; }
QPushButton#windowButton:hover { background: rgba(47, 93, 151, 100); }
QPushButton#windowButton[closeControl="true"]:hover { background: rgba(239, 68, 68, 130); }
QFrame#detailsPanel {
    background: rgba(5, 12, 24, 224); border: 1px solid rgba(78, 126, 181, 105); border-radius: 18px;
}
QFrame#metaBox {
    background: rgba(11, 25, 44, 205); border: 1px solid rgba(65, 112, 168, 90); border-radius: 12px;
}
QPushButton#playLarge {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #087fb8, stop: 0.55 #176ed4, stop: 1 #264fd4);
    border: 1px solid #3ea6ff; border-radius: 11px; font-size: 16px; font-weight: 750;
}
QPushButton#playLarge:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #0a93d2, stop: 0.55 #2384ed, stop: 1 #3764ec);
}
QPushButton#secondaryButton {
    background: rgba(6, 14, 26, 205); border: 1px solid rgba(79, 120, 169, 110); border-radius: 11px;
    font-size: 15px; font-weight: 650; color: #d7e2f0;
}
QPushButton#secondaryButton:hover {
    background: rgba(20, 42, 70, 220); border: 1px solid #398ee9; color: #ffffff;
}
QWidget#launcherFooter {
    background: rgba(3, 9, 19, 218); border: 1px solid rgba(57, 94, 137, 75); border-radius: 12px;
}
QScrollBar:vertical { width: 9px; background: rgba(5, 12, 23, 180); border: none; margin: 0; }
QScrollBar:horizontal { height: 9px; background: rgba(5, 12, 23, 180); border: none; margin: 0; }
QScrollBar::handle { background: #294a70; border-radius: 4px; }
QScrollBar::handle:hover { background: #3479bd; }
QScrollBar::handle:vertical { min-height: 48px; }
QScrollBar::handle:horizontal { min-width: 48px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QProgressBar {
    background: #17263b; border: none; border-radius: 4px; min-height: 8px; max-height: 8px;
}
QProgressBar::chunk { background: #2196f3; border-radius: 4px; }
QLineEdit { background: #101c2d; border: 1px solid #354f70; border-radius: 8px; padding: 10px; }
QCheckBox::indicator {
    width: 16px; height: 16px; background: #101c2d; border: 1px solid #354f70; border-radius: 4px;
}
QCheckBox::indicator:checked { background: #2196f3; border: 1px solid #2196f3; }
)";

}  // namespace

// Builds a new QString from the constant on each call, decoding it as UTF-8. The whole sheet is
// ASCII, so nothing depends on the encoding. Rules keyed by object names such as topbar, brand and
// catalogPage only match widgets that were given those names. The closeControl rule matches the
// dynamic property that the title bar sets on its close button.
QString plain_style_sheet() {
    return QString::fromUtf8(PLAIN_STYLE);
}

// Returns the private look the same way. Object names that only this sheet styles, such as
// privateSidebar, privateHero and communityButton, have no rule in the plain sheet. Under the
// plain look those widgets fall back to the base QWidget and QPushButton rules.
QString private_style_sheet() {
    return QString::fromUtf8(PRIVATE_STYLE);
}

}  // namespace korva::ui
