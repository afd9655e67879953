/*
 * Creates the labels and buttons that pages share, setting only the object name or the cursor; the
 * parent widget owns each new widget.
 */
#include "ui/platform/page_parts.h"

#include <QLabel>
#include <QPushButton>

namespace korva::ui::platform {

QLabel* label(const QString& text, const char* object_name, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(object_name);
    return shown;
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* pressed = new QPushButton(text, parent);
    pressed->setCursor(Qt::PointingHandCursor);
    return pressed;
}

}  // namespace korva::ui::platform
