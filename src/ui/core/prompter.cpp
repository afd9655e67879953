#include "ui/core/prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace korva::ui {
namespace {

class QtPrompter final : public Prompter {
public:
    // Message texts often come from outside (service answers, manifest and file errors): shown
    // as written, never read as markup.
    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override {
        const QMessageBox::Icon icon = kind == MessageKind::information ? QMessageBox::Information
                                       : kind == MessageKind::warning   ? QMessageBox::Warning
                                                                        : QMessageBox::Critical;
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    QString open_file(QWidget* parent, const QString& title, const QString& start, const QString& filters) override {
        return QFileDialog::getOpenFileName(parent, title, start, filters);
    }

    QString existing_directory(QWidget* parent, const QString& title, const QString& start) override {
        return QFileDialog::getExistingDirectory(parent, title, start);
    }

    bool run(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }
};

}  // namespace

Prompter& qt_prompter() {
    static QtPrompter prompter;
    return prompter;
}

}  // namespace korva::ui
