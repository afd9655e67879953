#pragma once
// A prompter for window tests: records every message box, answers file and folder choosers from
// queued answers and accepts or rejects dialogs as told.

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/core/login_dialog.h"
#include "ui/core/prompter.h"

namespace korva::test {

struct ShownMessage {
    korva::ui::MessageKind kind;
    QString title;
    QString text;
};

struct ChooserCall {
    QString title;
    QString start;
    QString filters;
};

class ScriptedPrompter : public korva::ui::Prompter {
public:
    void message(QWidget*, korva::ui::MessageKind kind, const QString& title, const QString& text) override {
        messages.push_back({kind, title, text});
    }
    QString open_file(QWidget*, const QString& title, const QString& start, const QString& filters) override {
        choosers.push_back({title, start, filters});
        return next_answer();
    }
    QString existing_directory(QWidget*, const QString& title, const QString& start) override {
        choosers.push_back({title, start, {}});
        return next_answer();
    }
    QString save_file(QWidget*, const QString& title, const QString& proposed, const QString& filters) override {
        choosers.push_back({title, proposed, filters});
        return next_answer();
    }
    // Answers through `on_dialog` when one is set (it may fill the dialog's fields and decide),
    // else with `accept_dialogs`.
    bool run(QDialog& dialog) override {
        if (on_dialog) return on_dialog(dialog);
        return accept_dialogs;
    }
    // Records the question and answers with `confirm_answer`.
    bool confirm(QWidget*, const QString& title, const QString& text, const QString&, const QString&) override {
        questions.push_back({korva::ui::MessageKind::warning, title, text});
        return confirm_answer;
    }
    // Records the question and answers with `save_answer`.
    korva::ui::SaveAnswer ask_save(QWidget*, const QString& title, const QString& text) override {
        questions.push_back({korva::ui::MessageKind::warning, title, text});
        return save_answer;
    }
    // Answers with the next queued answer split on "|".
    QStringList open_files(QWidget*, const QString& title, const QString& start, const QString& filters) override {
        choosers.push_back({title, start, filters});
        const QString answer = next_answer();
        return answer.isEmpty() ? QStringList{} : answer.split('|');
    }
    // Records the request and answers with `text_answer`.
    std::optional<QString> text(QWidget*, const QString& title, const QString& label, const QString& value) override {
        choosers.push_back({title, label, value});
        return text_answer;
    }
    // Records the list and answers with `pick_answer`.
    std::optional<int> pick(QWidget*, const QString& title, const QString& label, const QStringList& items) override {
        picks.push_back({title, label, items});
        return pick_answer;
    }
    // Records the question and answers with `choose_answer`.
    std::optional<int> choose(QWidget*, const QString& title, const QString& text, const QStringList&) override {
        questions.push_back({korva::ui::MessageKind::warning, title, text});
        return choose_answer;
    }
    // Confirms the sign-in dialog with these values; refuses any other dialog.
    void sign_in_as(const QString& identifier, const QString& password) {
        on_dialog = [identifier, password](QDialog& dialog) {
            auto* login = dynamic_cast<korva::ui::LoginDialog*>(&dialog);
            if (!login) return false;
            login->identifier_field()->setText(identifier);
            login->password_field()->setText(password);
            return true;
        };
    }

    std::vector<ShownMessage> messages;
    std::vector<ShownMessage> questions;
    bool confirm_answer = false;
    korva::ui::SaveAnswer save_answer = korva::ui::SaveAnswer::cancel;
    std::vector<ChooserCall> choosers;
    std::optional<QString> text_answer;
    struct PickCall {
        QString title;
        QString label;
        QStringList items;
    };
    std::vector<PickCall> picks;
    std::optional<int> pick_answer;
    std::optional<int> choose_answer;
    std::deque<QString> answers;
    bool accept_dialogs = false;
    std::function<bool(QDialog&)> on_dialog;

private:
    QString next_answer() {
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace korva::test
