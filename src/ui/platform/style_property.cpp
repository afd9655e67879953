/*
 * Re-polishes a widget after a dynamic property change, and skips both the change and the
 * re-polish when the stored value already equals the new one.
 */
#include "ui/platform/style_property.h"

#include <QStyle>
#include <QWidget>

namespace korva::ui::platform {

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

bool set_style_property(QWidget* widget, const char* name, const QVariant& value) {
    if (widget->property(name) == value) return false;
    widget->setProperty(name, value);
    repolish(widget);
    return true;
}

}  // namespace korva::ui::platform
