#pragma once
// The platform window's logs page: one of four logs of the current world's game directory, its
// end read on a thread of its own so that a large log never stalls the window.

#include <QWidget>

#include <filesystem>

#include "ui/platform/page_worker.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace korva::ui::platform {

class LogsPage : public QWidget {
    Q_OBJECT

public:
    explicit LogsPage(QWidget* parent = nullptr);

    // Shows the logs of `game_dir` (refreshes).
    void set_instance(const std::filesystem::path& game_dir);
    // Reads the chosen log again; the viewer shows it when the read is done. Only the latest
    // read is shown.
    void refresh();

    const std::filesystem::path& game_dir() const { return game_dir_; }
    QComboBox* chooser() const { return chooser_; }
    QPlainTextEdit* viewer() const { return viewer_; }
    // Whether a read has not yet reached the viewer.
    bool reading() const { return worker_.busy(); }

signals:
    void open_folder_requested();

private:
    std::filesystem::path game_dir_;
    QComboBox* chooser_ = nullptr;
    QPlainTextEdit* viewer_ = nullptr;
    PageWorker worker_{this};  // last: a read still running is waited for first
};

}  // namespace korva::ui::platform
