#pragma once
// The platform window's mods page: the mod files of a world's game directory, enabled ones from
// its `mods` folder and disabled ones from `disabled_mods`, each marked optional or required.
// A world may hold thousands of mods on a slow disk, so the folders are listed on a thread of
// their own and the list is filled when the listing arrives.

#include <QSet>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/platform/page_worker.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace korva::ui::platform {

struct ModFile {
    QString name;
    bool enabled = true;

    bool operator==(const ModFile&) const = default;
};

// The mod files of `game_dir`: the `.jar` files of `mods`, then those of `disabled_mods`, each
// folder sorted by lower-cased name. Only regular files whose names end in lower-case ".jar"
// count, as the game loads only those. A folder that is missing, unreadable, or a link (which
// could lead out of the game directory) is skipped. Never throws; safe on any thread.
std::vector<ModFile> installed_mods(const std::filesystem::path& game_dir);

class ModsPage : public QWidget {
    Q_OBJECT

public:
    explicit ModsPage(QWidget* parent = nullptr);

    // Lists the mods of `game_dir`, marking those whose file names are among `optional_names`
    // (compared lower-cased). The list empties at once and fills when the listing arrives; the
    // search starts anew.
    void set_instance(const std::filesystem::path& game_dir, const std::vector<std::string>& optional_names);

    QLineEdit* search() const { return search_; }
    QListWidget* mods() const { return mods_; }
    QPushButton* optional_button() const { return optional_; }
    QPushButton* open_folder_button() const { return open_folder_; }
    // Whether a listing has not yet reached the list.
    bool listing() const { return worker_.busy(); }

signals:
    void optional_requested();
    void open_folder_requested();

private:
    void show_mods(const std::vector<ModFile>& files);
    void filter();

    QLineEdit* search_ = nullptr;
    QListWidget* mods_ = nullptr;
    QPushButton* optional_ = nullptr;
    QPushButton* open_folder_ = nullptr;
    QSet<QString> optional_names_;
    PageWorker worker_{this};  // last: a listing still running is waited for first
};

}  // namespace korva::ui::platform
