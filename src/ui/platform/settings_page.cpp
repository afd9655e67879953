/*
 * Builds the settings page: a frame holding a category list and a stack of panels, one per entry
 * of SETTINGS_CATEGORIES, each with its heading, its read-only value lines and any controls.
 * build_shell creates the panels and add_controls fills them. set_config then inserts the value
 * lines from setting_lines and sets the appearance boxes; it runs once from the constructor and
 * again whenever the window passes a new configuration. Controls report through settings_changed
 * with only their own keys, and buttons through the request signals.
 */
#include "ui/platform/settings_page.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "core/path_text.h"
#include "instances/backup_service.h"
#include "play/play_checks.h"
#include "ui/core/plain_text.h"
#include "ui/core/qt_text.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::platform {
namespace {

// Heading, subtitle and the spacing after them: the value lines go in below.
constexpr int FIRST_LINE = 3;

// Every check box of the page is made here, so each one has an object name for the style sheet and
// a pointing-hand cursor.
QCheckBox* check_box(const QString& text, const char* object_name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(object_name);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

}  // namespace

// build_shell has to run before set_config: set_config reads columns_, which only build_shell
// fills, and it sets check boxes that only add_controls creates.
SettingsPage::SettingsPage(const core::Json& config, const QString& java_label, std::filesystem::path app_data_dir,
                           const QString& version, QWidget* parent)
    : QWidget(parent), config_(config), app_data_dir_(std::move(app_data_dir)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 32);
    column->setSpacing(16);
    column->addWidget(label("НАСТРОЙКИ", "pageTitle", this));
    // The shell takes the height it may (so that all ten categories fit where the window
    // allows), and the stretch below keeps it at the top of a taller page.
    column->addWidget(build_shell(), 1);
    column->addStretch(0);
    // The storage report and every line of the configuration are shown as written.
    show_as_plain_text(this);
    set_config(config, java_label, version);
}

QWidget* SettingsPage::build_shell() {
    auto* shell = new QFrame(this);
    shell->setObjectName("settingsShell");
    // The shell is at least 900 pixels wide and at most 1100 by 650, so on a large window the
    // panels do not spread across all of it.
    shell->setMinimumWidth(900);
    shell->setMaximumSize(1100, 650);
    auto* row = new QHBoxLayout(shell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    categories_ = new QListWidget(shell);
    categories_->setObjectName("settingsCategories");
    categories_->setFixedWidth(190);
    panels_ = new QStackedWidget(shell);
    panels_->setObjectName("settingsPanels");
    row->addWidget(categories_);
    row->addWidget(panels_, 1);

    // Panels go into the stack in the same order as rows go into the list, so a row number is also
    // that panel's stack index. The connection below relies on this.
    for (const SettingsCategory& category : SETTINGS_CATEGORIES) {
        categories_->addItem(category.name);
        auto* panel = new QWidget(panels_);
        auto* lines = new QVBoxLayout(panel);
        lines->setContentsMargins(28, 24, 28, 24);
        lines->setSpacing(12);
        lines->addWidget(label(category.heading, "settingsHeading", panel));
        lines->addWidget(label(category.subtitle, "muted", panel));
        lines->addSpacing(8);
        // Controls are added after the heading, subtitle and spacing. The value lines that
        // set_config inserts at FIRST_LINE therefore come before the controls.
        add_controls(category.panel, lines, panel, config_);
        lines->addStretch(1);
        // The layout is stored by the panel's enum value, so set_config and lines() can reach it
        // again.
        columns_[index(category.panel)] = lines;
        panels_->addWidget(panel);
    }
    connect(categories_, &QListWidget::currentRowChanged, panels_, &QStackedWidget::setCurrentIndex);
    // Row 0 is the general panel; selecting it here also shows it, through the connection made
    // just above.
    categories_->setCurrentRow(0);
    return shell;
}

void SettingsPage::add_controls(SettingsPanel panel, QVBoxLayout* column, QWidget* panel_widget,
                                const core::Json& config) {
    // Each button made here is connected to one of the page's own signals and aligned left, so it
    // keeps its natural width. It is returned for the panels that must keep hold of it.
    const auto add_button = [&](const QString& text, auto signal) {
        QPushButton* pressed = button(text, panel_widget);
        connect(pressed, &QPushButton::clicked, this, signal);
        column->addWidget(pressed, 0, Qt::AlignLeft);
        return pressed;
    };
    switch (panel) {
        case SettingsPanel::game:
            add_button("Изменить параметры запуска", &SettingsPage::launch_settings_requested);
            break;
        case SettingsPanel::java:
            add_button("Изменить Java", &SettingsPage::launch_settings_requested);
            break;
        case SettingsPanel::storage:
            add_button("Пересчитать использование", &SettingsPage::storage_refresh_requested);
            // The storage label starts with a prompt; the window replaces its text through
            // storage() after a refresh request.
            storage_ =
                label("Нажмите «Пересчитать», чтобы получить актуальные размеры.", "settingsValue", panel_widget);
            storage_->setWordWrap(true);
            column->addWidget(storage_);
            break;
        case SettingsPanel::appearance:
            add_appearance(column, panel_widget);
            break;
        case SettingsPanel::logs: {
            add_button("Открыть просмотрщик логов", &SettingsPage::logs_requested);
            QPushButton* copy = button("Копировать путь данных", panel_widget);
            connect(copy, &QPushButton::clicked, this,
                    [this] { QGuiApplication::clipboard()->setText(qs(core::utf8_of(app_data_dir_))); });
            column->addWidget(copy, 0, Qt::AlignLeft);
            break;
        }
        case SettingsPanel::advanced:
            add_advanced(column, panel_widget, config);
            // add_advanced has to come first. The Studio button's starting visibility is read from
            // the creator-mode box that it creates, and that box's toggle handler shows or hides
            // studio_.
            studio_ = add_button("Открыть Korva Studio", &SettingsPage::studio_requested);
            studio_->setVisible(creator_mode_->isChecked());
            tech_center_ = add_button("Открыть KORVA Control Center", &SettingsPage::tech_center_requested);
            // The Control Center button starts hidden whatever the configuration says; only
            // set_tech_center_visible shows it.
            tech_center_->setVisible(false);
            break;
        default:
            break;
    }
}

void SettingsPage::add_appearance(QVBoxLayout* column, QWidget* panel_widget) {
    video_backgrounds_ = check_box("Фоновые видео миров", "videoBackgrounds", panel_widget);
    video_muted_ = check_box("Запускать видео миров без звука", "videoMuted", panel_widget);
    reduced_motion_ = check_box("Уменьшить движение и переходы", "reducedMotion", panel_widget);
    // All three boxes share one handler, so a toggle of any one of them reports all three flags.
    for (QCheckBox* box : {video_backgrounds_, video_muted_, reduced_motion_}) {
        column->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &SettingsPage::appearance_changed);
    }
}

void SettingsPage::add_advanced(QVBoxLayout* column, QWidget* panel_widget, const core::Json& config) {
    creator_mode_ = check_box("Creator Mode", "creatorMode", panel_widget);
    // The box is checked from the configuration before its signal is connected, so the starting
    // value is not reported as a change; a missing creatorMode means off.
    creator_mode_->setChecked(play::configured_flag(config, "creatorMode", false));
    // studio_ is set by add_controls before the player can toggle the box, so the handler can use
    // it.
    connect(creator_mode_, &QCheckBox::toggled, this, [this](bool checked) {
        studio_->setVisible(checked);
        emit settings_changed(core::Json{{"creatorMode", checked}});
    });
    column->addWidget(creator_mode_);

    retention_ = new QSpinBox(panel_widget);
    retention_->setObjectName("backupRetention");
    retention_->setRange(1, 20);
    retention_->setPrefix("Хранить копий: ");
    // The value is set before the connection below, so only the player's edits emit
    // backupRetention. QSpinBox moves a configured number outside 1 to 20 to the nearest end of
    // that range.
    retention_->setValue(instances::configured_backup_retention(config));
    connect(retention_, &QSpinBox::valueChanged, this, [this](int kept) {
        emit settings_changed(core::Json{{"backupRetention", kept}});
    });
    column->addWidget(retention_, 0, Qt::AlignLeft);
}

// Each call sends all three keys with the values now on screen, not just the one that was toggled.
void SettingsPage::appearance_changed() {
    emit settings_changed(core::Json{
        {"videoMuted", video_muted_->isChecked()},
        {"videoBackgrounds", video_backgrounds_->isChecked()},
        {"reducedMotion", reduced_motion_->isChecked()},
    });
}

void SettingsPage::set_config(const core::Json& config, const QString& java_label, const QString& version) {
    // The copy is needed because SettingsSource holds the configuration by reference, and
    // setting_lines reads it through that reference.
    config_ = config;
    const SettingsSource source{config_, java_label, app_data_dir_, version};
    for (const SettingsCategory& category : SETTINGS_CATEGORIES) {
        std::vector<QLabel*>& shown = lines_[index(category.panel)];
        // The old lines are deleted first and shown is emptied, so the new lines are inserted from
        // FIRST_LINE again rather than after the old ones.
        for (QLabel* line : shown) delete line;
        shown.clear();
        QVBoxLayout* column = columns_[index(category.panel)];
        QWidget* panel = column->parentWidget();
        for (const SettingLine& line : setting_lines(category.panel, source)) {
            // A name and its value become one label of two rows, with the name on top.
            QLabel* text = label(line.name + "\n" + line.value, "settingLine", panel);
            text->setWordWrap(true);
            show_as_plain_text(text);
            // The position counts the lines already inserted on this pass. For example, a panel's
            // third line goes to index FIRST_LINE + 2 = 5, after the heading, subtitle and spacing
            // and before the panel's controls.
            column->insertWidget(FIRST_LINE + static_cast<int>(shown.size()), text);
            shown.push_back(text);
        }
    }
    // A refresh shows the configuration; it is not a change by the player.
    const std::pair<QCheckBox*, bool> appearance[] = {
        {video_muted_, play::configured_flag(config_, "videoMuted", true)},
        {video_backgrounds_, play::configured_flag(config_, "videoBackgrounds", true)},
        {reduced_motion_, play::configured_flag(config_, "reducedMotion", false)},
    };
    // Missing keys leave video muted and backgrounds on, and reduced motion off.
    for (const auto& [box, checked] : appearance) {
        // QSignalBlocker stops toggled for this box only, until the end of the iteration, so
        // appearance_changed is not called.
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
}

// This works only after construction, since tech_center_ is created by add_controls for the
// advanced panel.
void SettingsPage::set_tech_center_visible(bool visible) {
    tech_center_->setVisible(visible);
}

}  // namespace korva::ui::platform
