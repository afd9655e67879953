#pragma once
// Labels show their text as written. Much of what the window shows comes from outside: access
// messages and errors from the account service, world names and descriptions from the catalog,
// mod descriptions from a pack manifest. A label left to guess would read such a text as markup
// when it looks like HTML, and show a link, a table or a local picture the text names.

class QWidget;

namespace korva::ui {

// Sets plain text on `root` when it is a label and on every label inside it.
void show_as_plain_text(QWidget* root);

}  // namespace korva::ui
