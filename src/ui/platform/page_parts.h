#pragma once
// The small parts every platform page is made of: labels and buttons whose look the platform
// style sheet gives by object name.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace korva::ui::platform {

// A label with `text` and the object name `object_name`.
QLabel* label(const QString& text, const char* object_name, QWidget* parent);

// A push button with a pointing-hand cursor.
QPushButton* button(const QString& text, QWidget* parent);

}  // namespace korva::ui::platform
