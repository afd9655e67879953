#pragma once
// Labels show their text as written. Much of what the window shows comes from outside: access
// messages and errors from the account service, world names and descriptions from the catalog,
// mod descriptions from a pack manifest. A label left to guess would read such a text as markup
// when it looks like HTML, and show a link, a table or a local picture the text names.

#include <QString>

class QWidget;

namespace korva::ui {

// Sets plain text on `root` when it is a label and on every label inside it.
void show_as_plain_text(QWidget* root);

// A tooltip that shows `text` as written. Qt reads a tooltip that looks like markup as markup;
// such a text is escaped inside an explicit rich-text frame, any other is left as it is.
QString plain_tooltip(const QString& text);

}  // namespace korva::ui
