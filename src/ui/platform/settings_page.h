#pragma once
// The platform window's settings page: the launcher's settings in ten categories, mostly as
// read-only lines, with the few controls that change platform settings at once and buttons that
// hand the rest over to the window. The page never writes the configuration: it shows what it is
// given and reports what the player changed.

#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <vector>

#include "core/json.h"
#include "ui/platform/settings_lines.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace korva::ui::platform {

class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(const core::Json& config, const QString& java_label, std::filesystem::path app_data_dir,
                 const QString& version, QWidget* parent = nullptr);

    // Shows `config` anew: every panel's lines are replaced and the appearance boxes follow it
    // without reporting a change. The creator-mode and retention boxes keep what the player set.
    void set_config(const core::Json& config, const QString& java_label, const QString& version = {});
    void set_tech_center_visible(bool visible);

    // The storage usage report; the window writes it.
    QLabel* storage() const { return storage_; }
    QListWidget* categories() const { return categories_; }
    QStackedWidget* panels() const { return panels_; }
    // The value lines of a panel, as shown.
    const std::vector<QLabel*>& lines(SettingsPanel panel) const { return lines_[index(panel)]; }
    QCheckBox* creator_mode() const { return creator_mode_; }
    QSpinBox* retention() const { return retention_; }
    QCheckBox* video_backgrounds() const { return video_backgrounds_; }
    QCheckBox* video_muted() const { return video_muted_; }
    QCheckBox* reduced_motion() const { return reduced_motion_; }
    QPushButton* studio_button() const { return studio_; }
    QPushButton* tech_center_button() const { return tech_center_; }

signals:
    void launch_settings_requested();
    void logs_requested();
    void storage_refresh_requested();
    // A JSON object of the keys a control changed.
    void settings_changed(const core::Json& values);
    void studio_requested();
    void tech_center_requested();

private:
    static std::size_t index(SettingsPanel panel) { return static_cast<std::size_t>(panel); }
    QWidget* build_shell();
    void add_controls(SettingsPanel panel, QVBoxLayout* column, QWidget* panel_widget, const core::Json& config);
    void add_appearance(QVBoxLayout* column, QWidget* panel_widget);
    void add_advanced(QVBoxLayout* column, QWidget* panel_widget, const core::Json& config);
    void appearance_changed();

    core::Json config_;
    std::filesystem::path app_data_dir_;
    QListWidget* categories_ = nullptr;
    QStackedWidget* panels_ = nullptr;
    std::array<QVBoxLayout*, SETTINGS_CATEGORIES.size()> columns_{};
    std::array<std::vector<QLabel*>, SETTINGS_CATEGORIES.size()> lines_;
    QLabel* storage_ = nullptr;
    QCheckBox* video_backgrounds_ = nullptr;
    QCheckBox* video_muted_ = nullptr;
    QCheckBox* reduced_motion_ = nullptr;
    QCheckBox* creator_mode_ = nullptr;
    QSpinBox* retention_ = nullptr;
    QPushButton* studio_ = nullptr;
    QPushButton* tech_center_ = nullptr;
};

}  // namespace korva::ui::platform
