#pragma once
// The frame every modal dialog of the launcher shares: the "settingsDialog" look, a window title,
// a fixed size, one column of content and a "dialogTitle" heading.

#include <QMargins>
#include <QSize>
#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace korva::ui::core {

// Styles and sizes `dialog` and answers the column that holds its content.
QVBoxLayout* dialog_column(QDialog* dialog, const QString& window_title, QSize size, const QMargins& margins,
                           int spacing);

QLabel* dialog_heading(const QString& text, QWidget* parent);

}  // namespace korva::ui::core
