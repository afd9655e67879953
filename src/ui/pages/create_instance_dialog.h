#pragma once
// The dialog that describes a new instance: its name, game version, loader and template, and,
// behind "Дополнительные настройки", its loader version, folder, pictures and launch settings.

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "instances/instance_record.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace korva::ui {
class Prompter;
}

namespace korva::ui::pages {

// Starting points for a new instance; none installs a mod.
struct InstanceTemplate {
    std::string_view name;
    std::string_view loader;
    std::int64_t memory_mb;
};
inline constexpr std::array<InstanceTemplate, 5> TEMPLATES = {{{"Empty", "vanilla", 4096},
                                                               {"Vanilla", "vanilla", 4096},
                                                               {"Fabric Performance", "fabric", 4096},
                                                               {"NeoForge Tech", "neoforge", 6144},
                                                               {"RPG Base", "fabric", 6144}}};

struct NewInstanceValues {
    std::string name;
    std::string minecraft_version;
    std::string loader;  // lower case
    std::string loader_version;
    std::string install_path;  // trimmed; empty for the default location
};

class CreateInstanceDialog : public QDialog {
    Q_OBJECT

public:
    CreateInstanceDialog(Prompter& prompter, QWidget* parent = nullptr);

    NewInstanceValues values() const;
    // Copies memory, Java, JVM arguments, resolution and pictures into `instance`.
    void apply_options(instances::UserInstance& instance) const;

    QLineEdit* name_field() const { return name_; }
    QLineEdit* version_field() const { return version_; }
    QComboBox* loader_choice() const { return loader_; }
    QComboBox* template_choice() const { return template_; }
    QLineEdit* loader_version_field() const { return loader_version_; }
    QLineEdit* install_path_field() const { return install_path_; }
    QSpinBox* memory_field() const { return memory_; }
    QSpinBox* width_field() const { return width_; }
    QSpinBox* height_field() const { return height_; }
    QPushButton* advanced_button() const { return advanced_button_; }
    QWidget* advanced_panel() const { return advanced_; }

    // Sets the loader choice to `loader` matched case-insensitively; none selected when unknown.
    void choose_loader(const QString& loader);

    // Keeps the dialog open for a resolution that is neither automatic nor at least 320 × 240.
    void accept() override;

private:
    void apply_template(int index);
    QWidget* build_advanced();

    Prompter& prompter_;
    QLineEdit* name_ = nullptr;
    QLineEdit* version_ = nullptr;
    QComboBox* loader_ = nullptr;
    QComboBox* template_ = nullptr;
    QPushButton* advanced_button_ = nullptr;
    QWidget* advanced_ = nullptr;
    QLineEdit* loader_version_ = nullptr;
    QLineEdit* install_path_ = nullptr;
    QLineEdit* icon_ = nullptr;
    QLineEdit* java_ = nullptr;
    QSpinBox* memory_ = nullptr;
    QLineEdit* jvm_args_ = nullptr;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QLineEdit* banner_ = nullptr;
};

// Whether a game window size is acceptable: both automatic (0), or at least 320 × 240.
bool resolution_allowed(int width, int height);
// The text split on white space, each piece one argument.
std::vector<std::string> split_arguments(const QString& text);

}  // namespace korva::ui::pages
