/*
 * Builds the platform window's Qt style sheet from two raw-string parts. The shell part covers the
 * window frame, world rail, title bar, status bar and scroll bars. The pages part covers page
 * text, cards, buttons, tiles, inputs, settings, downloads, menus and tabs. platform_style_sheet
 * joins them, shell first, into one text, which the platform look returns as its style_sheet. Many
 * rules select on dynamic properties such as dataActive, focusVisible, selected, online, state and
 * closeControl. A widget therefore picks its look by setting a property to the exact string a
 * selector names, for example state "online" on a rail status dot.
 */
#include "ui/platform/platform_style.h"

namespace korva::ui::platform {

namespace {

// Alpha in rgba() is 0..255. General rules come first so the named ones below override them.
constexpr const char* SHELL = R"(
QWidget { font-family: "Segoe UI"; font-size: 13px; color: #e8eef7; }
QMainWindow, QWidget#platformRoot, QWidget#platformPages { background: #05080f; color: #eef4fb; }
QScrollArea#discoverPage, QWidget#worldsCatalogue { background: #05080f; color: #eef4fb; }
QWidget#pageBody { background: transparent; }
QFrame#worldRail { background: #070b13; border: none; border-right: 1px solid #162130; }
QFrame#railSeparator { background: #253246; border: none; }
QToolButton {
    background: #101722; border: 1px solid #1b293b; border-radius: 15px; color: #a9b7c9; font-weight: bold;
}
QToolButton:hover { background: #172334; border: 1px solid #467dab; color: #ffffff; }
QToolButton:pressed { background: #0c131d; border: 1px solid #345f82; }
QToolButton[dataActive="true"] {
    background: #16304b; border: 1px solid #54a9e9; color: #ffffff; border-radius: 12px;
}
QToolButton[dataActive="true"]:hover { background: #1b3b5c; border: 1px solid #78c7ff; }
QToolButton[dataActive="true"]:pressed { background: #0d2438; border: 1px solid #78c7ff; }
QToolButton[focusVisible="true"] { border: 2px solid #8ad1ff; }
QToolButton#korvaRailButton { color: #ffffff; font-size: 24px; }
QLabel#railStatusDot { border: 2px solid #070b13; border-radius: 5px; background: #657184; }
QLabel#railStatusDot[state="online"] { background: #44d18b; }
QLabel#railStatusDot[state="maintenance"], QLabel#railStatusDot[state="development"],
QLabel#railStatusDot[state="closed"] { background: #e2ad4f; }
QLabel#railUpdateBadge { border: 2px solid #070b13; border-radius: 5px; background: #f0a43c; }
QLabel#railNotificationBadge { border: 1px solid #070b13; border-radius: 4px; background: #e96374; }
QLabel#railProgressBadge {
    background: #0b263b; color: #bde8ff; border: 1px solid #4aa8ee; border-radius: 7px;
    font-size: 8px; font-weight: 800;
}
QWidget#platformTitleBar { background: #080d15; border: none; border-bottom: 1px solid #152131; }
QLabel#titleContext { color: #71839b; font-size: 10px; font-weight: bold; letter-spacing: 2px; }
QPushButton#accountButton {
    background: #0d1521; border: 1px solid #213147; border-radius: 8px; padding: 8px 14px;
}
QPushButton#windowControl {
    background: transparent; border: none; border-radius: 5px; font-size: 16px; padding: 0;
}
QPushButton#windowControl:hover { background: #172438; }
QPushButton#windowControl[closeControl="true"]:hover { background: #c43c4d; }
QFrame#platformStatusBar { background: #070b12; border: none; border-top: 1px solid #142030; }
QFrame#platformStatusBar QLabel { color: #74859a; font-size: 10px; }
QPushButton#downloadIndicator {
    background: transparent; border: none; color: #6ebaff; font-size: 10px; padding: 0;
}
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { width: 8px; background: #080d15; border: none; margin: 0; }
QScrollBar::handle:vertical { background: #2a3d54; border-radius: 4px; min-height: 45px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
)";

// The page rules, appended after the shell rules. Qt settles conflicts by selector specificity
// first and by order only on ties. So QPushButton#windowControl, given earlier in the shell, still
// beats the plain QPushButton rule here, and QScrollArea#discoverPage keeps its dark background
// over the later plain QScrollArea rule. The gradients use alpha on the 0..255 scale. The featured
// overlay runs left to right from 240 (about 94 percent opaque) through 145 at 0.48 down to 18
// (about 7 percent). The world overlay runs top to bottom from 20 to 245, darkest at the bottom
// edge.
constexpr const char* PAGES = R"(
QLabel#pageTitle {
    color: #f5f8fc; font-family: Georgia; font-size: 31px; font-weight: bold; letter-spacing: 4px;
}
QLabel#sectionTitle, QLabel#eyebrow { color: #70a6d5; font-size: 10px; font-weight: bold; letter-spacing: 2px; }
QLabel#muted { color: #8c9aad; }
QLabel#cardTitle { color: #f3f7fb; font-size: 16px; font-weight: 650; }
QFrame#contentCard { background: #0b111b; border: 1px solid #1b293a; border-radius: 12px; padding: 12px; }
QFrame#featuredWorld { background: #0b111b; border: 1px solid #26394e; border-radius: 16px; }
QFrame#featuredOverlay {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 rgba(4, 8, 14, 240),
        stop: 0.48 rgba(4, 8, 14, 145), stop: 1 rgba(4, 8, 14, 18));
    border-radius: 16px;
}
QLabel#featuredTitle {
    color: #ffffff; font-family: Georgia; font-size: 40px; font-weight: bold; letter-spacing: 3px;
}
QLabel#featuredDescription { color: #d8e2ec; font-size: 15px; }
QPushButton {
    background: #101925; border: 1px solid #26384d; border-radius: 8px; padding: 9px 14px;
}
QPushButton:hover { background: #17263a; border: 1px solid #4c8ec5; }
QPushButton:pressed { background: #0b121c; border: 1px solid #315d82; }
QPushButton:disabled { color: #657184; background: #0c1119; border: 1px solid #1b2532; }
QPushButton#primaryAction, QPushButton#heroPlay {
    background: #e8f4ff; color: #07111e; border: 1px solid #ffffff; font-weight: 800; letter-spacing: 1px;
}
QPushButton#primaryAction:hover, QPushButton#heroPlay:hover { background: #ffffff; }
QPushButton#primaryAction:pressed, QPushButton#heroPlay:pressed { background: #b9d8ee; border: 1px solid #d8edfc; }
QPushButton#worldTile {
    background: #0a1019; border: 1px solid #1c2a3a; border-radius: 12px; padding: 0; text-align: left;
}
QPushButton#worldTile:hover { background: #0e1825; border: 1px solid #3a6f9c; }
QPushButton#worldTile:pressed { background: #09111b; border: 1px solid #315d82; }
QPushButton#worldTile[selected="true"] { background: #102033; border: 1px solid #54a9e9; }
QPushButton#filterChip {
    background: #0b131e; border: 1px solid #26384d; border-radius: 15px; padding: 7px 15px;
}
QPushButton#filterChip:hover { background: #122236; border: 1px solid #477aa4; }
QPushButton#filterChip[dataActive="true"] { background: #183753; border: 1px solid #65b8ed; color: #ffffff; }
QPushButton[focusVisible="true"], QLineEdit[focusVisible="true"], QComboBox[focusVisible="true"], QSpinBox[focusVisible="true"],
QListWidget[focusVisible="true"], QListView[focusVisible="true"], QPlainTextEdit[focusVisible="true"] {
    border: 2px solid #8ad1ff;
}
QLabel#tileTitle { font-family: Georgia; font-size: 21px; font-weight: bold; letter-spacing: 1px; }
QLabel#tileArrow { color: #7dc6f5; font-size: 20px; font-weight: bold; }
QLabel#worldStatus, QLabel#heroStatus { color: #98a8ba; font-size: 11px; font-weight: bold; letter-spacing: 1px; }
QLabel#worldStatus[online="true"], QLabel#heroStatus[state="online"] { color: #52dd94; }
QLabel#heroStatus[state="maintenance"] { color: #f2bd5b; }
QLabel#heroStatus[state="offline"], QLabel#heroStatus[state="closed"] { color: #f07878; }
QWidget#worldOverlay {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgba(3, 6, 11, 20),
        stop: 0.48 rgba(3, 6, 11, 35), stop: 1 rgba(3, 7, 13, 245));
}
QLabel#worldSeason { color: #9fcdf2; font-size: 11px; font-weight: bold; letter-spacing: 3px; }
QLabel#worldTitle {
    color: #ffffff; font-family: Georgia; font-size: 48px; font-weight: bold; letter-spacing: 4px;
}
QLabel#worldDescription { color: #dce6ef; font-size: 16px; }
QLabel#heroMeta { color: #a8b7c8; font-size: 12px; }
QLabel#clientStatus { color: #a5b3c3; }
QPushButton#heroMenu, QPushButton#mediaControl {
    background: rgba(8, 15, 24, 205); border: 1px solid rgba(124, 164, 199, 100);
}
QPushButton#heroMenu:pressed, QPushButton#mediaControl:pressed {
    background: rgba(3, 8, 14, 235); border: 1px solid #64b5ed;
}
QLineEdit, QComboBox, QSpinBox, QPlainTextEdit, QListWidget, QListView {
    background: #0a111b; border: 1px solid #223348; border-radius: 8px; padding: 9px;
    selection-background-color: #234d72;
}
QFrame#settingsShell { background: #080e17; border: 1px solid #1b293a; border-radius: 12px; }
QWidget#settingsPanels {
    background: #0a111b; border: 1px solid #1b293a; border-radius: 0;
    border-top-right-radius: 12px; border-bottom-right-radius: 12px;
}
QListWidget#settingsCategories {
    background: #080e17; border: none; border-right: 1px solid #1b293a; padding: 12px 8px; border-radius: 0;
}
QListWidget#settingsCategories::item {
    min-height: 38px; padding: 5px 12px; border-radius: 7px; color: #90a0b5;
}
QListWidget#settingsCategories::item:hover { background: #111e2e; color: #dcecff; }
QListWidget#settingsCategories::item:selected {
    background: #173653; color: #ffffff; border-left: 2px solid #68bdf2;
}
QLabel#settingsHeading {
    color: #ffffff; font-family: Georgia; font-size: 26px; font-weight: bold; letter-spacing: 2px;
}
QLabel#settingLine, QFrame#settingLine {
    background: #0d1723; border: 1px solid #1d2e42; border-radius: 9px; padding: 12px; color: #dbe7f3;
}
QLabel#settingsValue {
    background: #09121d; border: 1px solid #21344a; border-radius: 8px; padding: 12px; color: #aec2d7;
}
QLabel#emptyIcon { color: #64b8ef; font-size: 48px; font-weight: 300; }
QLabel#emptyTitle { color: #ffffff; font-family: Georgia; font-size: 27px; font-weight: bold; }
QFrame#downloadActive { background: #0a111b; border: 1px solid #21334a; border-radius: 12px; }
QLabel#downloadTitle { color: #ffffff; font-family: Georgia; font-size: 28px; font-weight: bold; }
QLabel#downloadBytes { color: #cad8e7; font-size: 14px; }
QLabel#downloadPercent { color: #72c4f5; font-size: 24px; font-weight: 750; }
QProgressBar {
    background: #111c29; border: none; border-radius: 4px; min-height: 8px; text-align: center;
}
QProgressBar::chunk { background: #4aa8ee; border-radius: 4px; }
QDialog { background: #080e18; }
QMenu { background: #0b121d; border: 1px solid #273a50; padding: 7px; }
QMenu::item { padding: 9px 28px 9px 12px; border-radius: 5px; }
QMenu::item:selected { background: #18304a; }
QTabWidget::pane { border: 1px solid #233348; background: #090f18; }
QTabBar::tab { background: #0d1521; border: 1px solid #213147; padding: 9px 13px; }
QTabBar::tab:selected { background: #18304a; }
)";

}  // namespace

// Decodes both parts as UTF-8 and joins them, building a new QString on every call, with nothing
// cached. The two texts are parsed as one sheet with no separator between them, so any brace left
// open at the end of SHELL would run into the first selector of PAGES. Each part must close all of
// its blocks.
QString platform_style_sheet() {
    // Declarations from all matching rules are merged, so a rule overrides only the properties it
    // names. For example, QLabel#tileTitle sets font family, 21px size, weight and spacing but no
    // colour, so tile titles keep the text colour from the shell's QWidget rule. In the same way,
    // any widget not given a size falls back to that rule's 13px.
    return QString::fromUtf8(SHELL) + QString::fromUtf8(PAGES);
}

}  // namespace korva::ui::platform
