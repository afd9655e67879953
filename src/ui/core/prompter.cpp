/*
 * Implements the Prompter interface with Qt's standard modal boxes and dialogs, and hands out one
 * shared instance through qt_prompter(). Each method blocks in exec() or in a static QFileDialog
 * or QInputDialog call, then turns Qt's result into the interface's answer: an empty text or list,
 * std::nullopt, a SaveAnswer or a bool. Every message box shows its text as plain text.
 */
#include "ui/core/prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace korva::ui {
namespace {

class QtPrompter final : public Prompter {
public:
    // Message texts often come from outside (service answers, manifest and file errors): shown
    // as written, never read as markup.
    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override {
        // Any kind other than information or warning is shown as critical.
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
        // The nullptr is the selected-filter out-parameter, which is not read back.
        return QFileDialog::getSaveFileName(parent, title, proposed, filters, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }

    bool run(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }

    bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& accept_text,
                 const QString& reject_text) override {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        // Only the accept button is kept. Clicking the other button or closing the box in any
        // other way leaves clickedButton different from it, so the answer is false.
        QPushButton* accept = box.addButton(accept_text, QMessageBox::AcceptRole);
        // The reject button is the default, so pressing Enter gives the answer that gives nothing
        // up.
        box.setDefaultButton(box.addButton(reject_text, QMessageBox::RejectRole));
        box.exec();
        return box.clickedButton() == accept;
    }

    SaveAnswer ask_save(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Question, title, text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Cancel);
        // For standard buttons exec() returns the StandardButton value. Any result other than Save
        // or Discard, including closing the box, counts as cancel.
        const int answer = box.exec();
        if (answer == QMessageBox::Save) return SaveAnswer::save;
        if (answer == QMessageBox::Discard) return SaveAnswer::discard;
        return SaveAnswer::cancel;
    }

    QStringList open_files(QWidget* parent, const QString& title, const QString& start,
                           const QString& filters) override {
        return QFileDialog::getOpenFileNames(parent, title, start, filters);
    }

    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                const QString& value) override {
        bool ok = false;
        // ok is false only when the player cancels. An accepted empty line comes back as an empty
        // string, not as nullopt.
        const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, value, &ok);
        if (!ok) return std::nullopt;
        return answer;
    }

    std::optional<int> pick(QWidget* parent, const QString& title, const QString& label,
                            const QStringList& items) override {
        bool ok = false;
        // Position 0 preselects the first item, and the non-editable combo limits the answer to
        // one of `items`.
        const QString answer = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
        if (!ok) return std::nullopt;
        // indexOf gives the first match, so with duplicate captions the earliest position is
        // returned. For example, {"A", "B", "A"} answered with the third "A" yields 0.
        const int position = static_cast<int>(items.indexOf(answer));
        if (position < 0) return std::nullopt;
        return position;
    }

    std::optional<int> choose(QWidget* parent, const QString& title, const QString& text,
                              const QStringList& buttons) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        std::vector<QAbstractButton*> added;
        // Button pointers are kept in caption order, so an index into `added` is the caption's
        // position in `buttons`.
        for (const QString& caption : buttons) added.push_back(box.addButton(caption, QMessageBox::ActionRole));
        box.exec();
        // When none of the added buttons was clicked, the loop ends without a match and the answer
        // is nullopt.
        for (std::size_t i = 0; i < added.size(); ++i)
            if (box.clickedButton() == added[i]) return static_cast<int>(i);
        return std::nullopt;
    }
};

}  // namespace

// The function-local static is built on the first call, with thread-safe initialisation, and is
// shared by every caller until the program exits.
Prompter& qt_prompter() {
    static QtPrompter prompter;
    return prompter;
}

}  // namespace korva::ui
