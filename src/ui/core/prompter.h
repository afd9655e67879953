#pragma once
// Every message box, file chooser and modal dialog of the windows goes through a prompter, so
// tests can script the answers while the real one shows Qt's own boxes.

#include <QString>
#include <QStringList>

#include <optional>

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
    // The chosen files, none when the player cancels.
    virtual QStringList open_files(QWidget* parent, const QString& title, const QString& start,
                                   const QString& filters) = 0;
    // A line of text asked for under `label`, starting as `value`; none when the player cancels.
    virtual std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                        const QString& value) = 0;
    // One of `items` (the first preselected), by position; none when the player cancels.
    virtual std::optional<int> pick(QWidget* parent, const QString& title, const QString& label,
                                    const QStringList& items) = 0;
    // A question with its own buttons: the position of the chosen one, none when the box is closed.
    virtual std::optional<int> choose(QWidget* parent, const QString& title, const QString& text,
                                      const QStringList& buttons) = 0;
};

// Qt's message boxes, file dialogs and exec().
Prompter& qt_prompter();

}  // namespace korva::ui
