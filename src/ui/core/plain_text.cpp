/*
 * Makes labels and tooltips show text from outside literally: labels get plain-text format, and a
 * tooltip Qt would read as markup is escaped instead.
 */
#include "ui/core/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace korva::ui {

void show_as_plain_text(QWidget* root) {
    if (auto* label = qobject_cast<QLabel*>(root)) label->setTextFormat(Qt::PlainText);
    for (QLabel* label : root->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

QString plain_tooltip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return "<p style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + "</p>";
}

}  // namespace korva::ui
