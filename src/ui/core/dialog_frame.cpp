/*
 * Gives modal dialogs a shared frame: a column layout installed on the dialog, a heading label,
 * wrapping text and a cancel-and-confirm button row. The object names set here pick the matching
 * looks from the application's style sheet.
 */
#include "ui/core/dialog_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva::ui {

QVBoxLayout* dialog_column(QDialog* dialog, const QString& window_title, QSize size, const QMargins& margins,
                           int spacing) {
    dialog->setObjectName("settingsDialog");
    dialog->setWindowTitle(window_title);
    dialog->setFixedSize(size);
    // Constructing the layout with the dialog installs it as the dialog's own layout. The caller
    // fills the returned column.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* dialog_heading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setObjectName("dialogTitle");
    return heading;
}

QLabel* dialog_text(const QString& text, QWidget* parent, bool muted) {
    auto* label = new QLabel(text, parent);
    if (muted) label->setObjectName("muted");
    label->setWordWrap(true);
    return label;
}

DialogButtons dialog_buttons(QDialog* dialog, const QString& confirm_text) {
    auto* cancel = new QPushButton("Отмена", dialog);
    auto* confirm = new QPushButton(confirm_text, dialog);
    confirm->setObjectName("primary");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The row is created without a parent. The caller must add it to a layout, which then owns it.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    return {row, cancel, confirm};
}

}  // namespace korva::ui
