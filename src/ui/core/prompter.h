#pragma once
// Every message box, file chooser and modal dialog of the windows goes through a prompter, so
// tests can script the answers while the real one shows Qt's own boxes.

#include <QString>

class QDialog;
class QWidget;

namespace korva::ui {

enum class MessageKind { information, warning, critical };

// The answers to a question about unsaved changes.
enum class SaveAnswer { save, discard, cancel };

class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) = 0;
    // The chosen file, or an empty text when the player cancels.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& start, const QString& filters) = 0;
    // The chosen folder, or an empty text when the player cancels.
    virtual QString existing_directory(QWidget* parent, const QString& title, const QString& start) = 0;
    // The file to write, starting from `proposed`, or an empty text when the player cancels. An
    // existing file is answered as chosen without asking: the caller refuses to overwrite it.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& proposed,
                              const QString& filters) = 0;
    // Runs a modal dialog; true when it was accepted.
    virtual bool run(QDialog& dialog) = 0;
    // A warning that asks before something is given up: true only when the player chooses
    // `accept_text`; the other button, `reject_text`, is the default.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& accept_text,
                         const QString& reject_text) = 0;
    // Asks whether unsaved changes are saved, discarded or kept by staying (the default).
    virtual SaveAnswer ask_save(QWidget* parent, const QString& title, const QString& text) = 0;
};

// Qt's message boxes, file dialogs and exec().
Prompter& qt_prompter();

}  // namespace korva::ui
