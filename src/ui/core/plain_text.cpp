#include "ui/core/plain_text.h"

#include <QLabel>

namespace korva::ui {

void show_as_plain_text(QWidget* root) {
    if (auto* label = qobject_cast<QLabel*>(root)) label->setTextFormat(Qt::PlainText);
    for (QLabel* label : root->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

}  // namespace korva::ui
