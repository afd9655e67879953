#include "ui/core/prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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

    QString save_file(QWidget* parent, const QString& title, const QString& proposed, const QString& filters) override {
        return QFileDialog::getSaveFileName(parent, title, proposed, filters, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }

    bool run(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }

    bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& accept_text,
                 const QString& reject_text) override {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        QPushButton* accept = box.addButton(accept_text, QMessageBox::AcceptRole);
        box.setDefaultButton(box.addButton(reject_text, QMessageBox::RejectRole));
        box.exec();
        return box.clickedButton() == accept;
    }

    SaveAnswer ask_save(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Question, title, text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Cancel);
        const int answer = box.exec();
        if (answer == QMessageBox::Save) return SaveAnswer::save;
        if (answer == QMessageBox::Discard) return SaveAnswer::discard;
        return SaveAnswer::cancel;
    }
};

}  // namespace

Prompter& qt_prompter() {
    static QtPrompter prompter;
    return prompter;
}

}  // namespace korva::ui
