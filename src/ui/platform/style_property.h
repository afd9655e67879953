#pragma once
// Looks follow dynamic properties through the style sheet; Qt re-reads the sheet for a widget
// only when it is polished again, so a property change goes with a re-polish.

#include <QVariant>

class QWidget;

namespace korva::ui::platform {

// Unpolishes and polishes `widget` with its own style, so property selectors apply anew.
void repolish(QWidget* widget);

// Sets the dynamic property `name` and re-polishes, only when the value changes. Answers whether
// it changed.
bool set_style_property(QWidget* widget, const char* name, const QVariant& value);

}  // namespace korva::ui::platform
