/*
 * Supplies the instances page's Qt style sheet as one string. Rules pick widgets by object name
 * (`#instancePage`, `#instanceList`, `#playLarge`, and so on) or by the dynamic property
 * `focusVisible`. Qt resolves conflicts by CSS specificity, not by order. So the id rules for
 * `#instanceList` keep their `border: none` and padding, even though the plain `QListWidget` rule
 * comes later. The generic `QPushButton` rules give every button its base look, and the two light
 * buttons override only the colours, border and weight. A widget shows the `focusVisible` border
 * only while that property is "true", and Qt re-reads property selectors only when the widget is
 * polished again.
 */
#include "ui/pages/instance_page_style.h"

namespace korva::ui::pages {

// Every call builds a new QString from the same literal. A caller applies it to the page, whose
// descendants match by object name.
QString instance_page_style() {
    // A raw string literal, so the quotes in `[focusVisible="true"]` and the `#` colours need no
    // escaping.
    return R"(
QWidget#instancePage { background: transparent; color: #edf5ff; }
QFrame#instanceWarning { background: #211a11; border: 1px solid #674d27; border-radius: 8px; }
QLabel#instanceWarningTitle { color: #e8b866; font-size: 10px; font-weight: 800; letter-spacing: 2px; }
QFrame#instanceWorkspace { background: #080e17; border: 1px solid #1b293a; border-radius: 12px; }
QListWidget#instanceList { background: #080e17; border: none; border-right: 1px solid #1b293a; border-radius: 11px;
    padding: 10px 8px; }
QListWidget#instanceList::item { color: #b7c5d6; min-height: 56px; padding: 9px 11px; border-radius: 8px; }
QListWidget#instanceList::item:hover { background: #111f30; color: white; }
QListWidget#instanceList::item:selected { background: #173653; color: white; border-left: 2px solid #68bdf2; }
QTabWidget#instanceTabs::pane { background: #0a111b; border: none; border-top: 1px solid #1d2d41; }
QTabWidget#instanceTabs QTabBar::tab { background: transparent; color: #8fa1b7; padding: 12px 17px; min-width: 86px; border: none;
    border-bottom: 2px solid transparent; }
QTabWidget#instanceTabs QTabBar::tab:hover { color: white; background: #101b29; }
QTabWidget#instanceTabs QTabBar::tab:selected { color: white; background: #0e1926; border-bottom: 2px solid #63b7ef; }
QLabel#instancePageTitle { font-family: Georgia; font-size: 31px; font-weight: 700; letter-spacing: 4px; }
QLabel#instanceName { font-family: Georgia; font-size: 28px; font-weight: 700; letter-spacing: 1px; }
QLabel#instanceStats { color: #a9bbce; font-size: 14px; line-height: 1.4; }
QLabel#emptyGlyph { color: #69b9ec; font-size: 42px; }
QLabel#emptyTitle { color: white; font-family: Georgia; font-size: 27px; font-weight: 700; }
QPushButton { background: #101925; color: #edf5ff; border: 1px solid #26384d; border-radius: 8px; padding: 9px 14px; }
QPushButton:hover { background: #17263a; border-color: #4c8ec5; }
QPushButton:pressed { background: #0b121c; border-color: #315d82; }
QPushButton#playLarge, QPushButton#instanceCreate { background: #e8f4ff; color: #07111e; border: 1px solid white;
    font-weight: 800; letter-spacing: 1px; }
QPushButton#playLarge:hover, QPushButton#instanceCreate:hover { background: white; }
QLineEdit, QComboBox, QSpinBox, QListWidget { background: #0a111b; color: #edf5ff; border: 1px solid #223348;
    border-radius: 8px; padding: 9px; }
QPushButton[focusVisible="true"], QLineEdit[focusVisible="true"], QComboBox[focusVisible="true"],
QSpinBox[focusVisible="true"], QListWidget[focusVisible="true"] { border: 2px solid #8ad1ff; }
)";
}

}  // namespace korva::ui::pages
