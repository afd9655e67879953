#pragma once
// The frame every modal dialog of the launcher shares: the "settingsDialog" look, a window title,
// a fixed size, one column of content and a "dialogTitle" heading.

#include <QMargins>
#include <QSize>
#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace korva::ui {

// Styles and sizes `dialog` and answers the column that holds its content.
QVBoxLayout* dialog_column(QDialog* dialog, const QString& window_title, QSize size, const QMargins& margins,
                           int spacing);

QLabel* dialog_heading(const QString& text, QWidget* parent);

// A line of text that wraps, in the "muted" look unless `muted` is false.
QLabel* dialog_text(const QString& text, QWidget* parent, bool muted = true);

// The row at a dialog's foot: "Отмена", which rejects, and the confirm button (the "primary" look),
// which accepts, both to the right.
struct DialogButtons {
    QHBoxLayout* row;
    QPushButton* cancel;
    QPushButton* confirm;
};
DialogButtons dialog_buttons(QDialog* dialog, const QString& confirm_text);

}  // namespace korva::ui
