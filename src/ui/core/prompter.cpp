#include "ui/core/prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace korva::ui::core {
namespace {

class QtPrompter final : public Prompter {
public:
    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override {
        switch (kind) {
            case MessageKind::information:
                QMessageBox::information(parent, title, text);
                break;
            case MessageKind::warning:
                QMessageBox::warning(parent, title, text);
                break;
            case MessageKind::critical:
                QMessageBox::critical(parent, title, text);
                break;
        }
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

}  // namespace korva::ui::core
