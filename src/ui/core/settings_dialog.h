#pragma once
// The launch settings dialog: memory, window size, full screen, joining the server, JVM
// arguments, the Java executable and the storage folder. It refuses to close until the Java and
// the folder pass their checks, keeping every field as the player left it.

#include <QDialog>

#include "core/json.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace korva::ui {

class Prompter;

inline constexpr int SETTINGS_MEMORY_MIN_MB = 2048;
inline constexpr int SETTINGS_MEMORY_MAX_MB = 16384;
inline constexpr int SETTINGS_MEMORY_STEP_MB = 512;

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Fields start from the launch keys of `config`; warnings and choosers go through `prompter`.
    SettingsDialog(QWidget* parent, const core::Json& config, Prompter& prompter);

    // Exactly java_path and install_root (trimmed), memory, width and height (as typed),
    // fullscreen, auto_join and jvm_args (as typed).
    core::Json values() const;

    // Closes only when the paths pass their checks (see settings_dialog.cpp).
    void accept() override;

    QSlider* memory_slider() { return memory_; }
    QLabel* memory_badge() { return memory_badge_; }
    QLineEdit* width_field() { return width_; }
    QLineEdit* height_field() { return height_; }
    QCheckBox* fullscreen_box() { return fullscreen_; }
    QCheckBox* auto_join_box() { return auto_join_; }
    QLineEdit* jvm_args_field() { return jvm_args_; }
    QLineEdit* java_field() { return java_; }
    QLineEdit* storage_field() { return storage_; }
    QPushButton* java_browse_button() { return java_browse_; }
    QPushButton* storage_browse_button() { return storage_browse_; }
    QPushButton* confirm_button() { return confirm_; }

private:
    void build(const core::Json& config);
    void browse_java();
    void browse_storage();
    // Warns through the prompter and answers false when a check refuses.
    bool check_paths();

    Prompter& prompter_;
    QSlider* memory_ = nullptr;
    QLabel* memory_badge_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QCheckBox* fullscreen_ = nullptr;
    QCheckBox* auto_join_ = nullptr;
    QLineEdit* jvm_args_ = nullptr;
    QLineEdit* java_ = nullptr;
    QLineEdit* storage_ = nullptr;
    QPushButton* java_browse_ = nullptr;
    QPushButton* storage_browse_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace korva::ui
