#include "ui/core/dialog_frame.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace korva::ui::core {

QVBoxLayout* dialog_column(QDialog* dialog, const QString& window_title, QSize size, const QMargins& margins,
                           int spacing) {
    dialog->setObjectName("settingsDialog");
    dialog->setWindowTitle(window_title);
    dialog->setFixedSize(size);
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

}  // namespace korva::ui::core
