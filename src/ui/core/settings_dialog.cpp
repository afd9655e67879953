/*
 * Builds the settings dialog from config JSON, reads the fields back with values(), and checks
 * paths before closing. build() reads each launch key with its fallback. The browse buttons fill
 * the fields through the prompter. accept() runs check_paths, which may rewrite the Java field,
 * and closes only when it returns true. Every warning and chooser goes through the prompter.
 */
#include "ui/core/settings_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/config.h"
#include "app/java_requirements.h"
#include "app/storage_root.h"
#include "core/ascii.h"
#include "core/path_text.h"
#include "ui/core/dialog_frame.h"
#include "ui/core/plain_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"

namespace korva::ui {

namespace fs = std::filesystem;
using core::Json;

namespace {

fs::path path_of(const QString& text) {
    return core::path_from_utf8(text.toStdString());
}

QString text_of(const fs::path& path) {
    return qs(core::utf8_of(path));
}

// A missing or non-whole value gives 4096. Otherwise the value is clamped into the slider range:
// 32768 becomes 16384 and 1000 becomes 2048. Values are not snapped to the 512 step, so 3000 stays
// 3000.
int memory_of(const Json& config) {
    const Json* value = core::member(config, "memory");
    if (!value) return 4096;
    try {
        std::int64_t memory = core::whole_number(*value);
        return static_cast<int>(std::clamp<std::int64_t>(memory, SETTINGS_MEMORY_MIN_MB, SETTINGS_MEMORY_MAX_MB));
    } catch (const std::exception&) {
        return 4096;
    }
}

QString size_text_of(const Json& config, const char* key) {
    const Json* value = core::member(config, key);
    // A missing or null size shows the auto word; any other value is shown as its text form.
    if (!value || value->is_null()) return "авто";
    return qs(core::text_form(*value));
}

bool flag_of(const Json& config, const char* key, bool fallback) {
    const Json* value = core::member(config, key);
    if (value && value->is_boolean()) return value->get<bool>();
    // A number also counts as a flag: any non-zero value is true.
    if (value && value->is_number()) return value->get<double>() != 0;
    return fallback;
}

QHBoxLayout* field_row(QLineEdit* field, QPushButton* button) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // Stretch 1 lets the field take the spare width beside its button.
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, const Json& config, Prompter& prompter)
    : QDialog(parent), prompter_(prompter) {
    build(config);
    show_as_plain_text(this);
}

void SettingsDialog::build(const Json& config) {
    QVBoxLayout* layout = dialog_column(this, "Параметры игры", {620, 680}, {28, 24, 28, 24}, 8);
    QLabel* title = dialog_heading("Параметры запуска", this);

    memory_ = new QSlider(Qt::Horizontal, this);
    memory_->setRange(SETTINGS_MEMORY_MIN_MB, SETTINGS_MEMORY_MAX_MB);
    memory_->setSingleStep(SETTINGS_MEMORY_STEP_MB);
    memory_->setPageStep(SETTINGS_MEMORY_STEP_MB);
    memory_badge_ = new QLabel(this);
    memory_badge_->setObjectName("valueBadge");
    // The badge follows every slider move through this connection.
    connect(memory_, &QSlider::valueChanged, this,
            [this](int value) { memory_badge_->setText(QString("%1 МБ").arg(value)); });
    memory_->setValue(memory_of(config));
    // After setRange the slider already sits at 2048. If the config value is also 2048, setValue
    // emits nothing, so the badge text is set explicitly here.
    memory_badge_->setText(QString("%1 МБ").arg(memory_->value()));
    auto* memory_row = new QHBoxLayout();
    memory_row->addWidget(memory_, 1);
    memory_row->addWidget(memory_badge_);

    width_ = new QLineEdit(size_text_of(config, "width"), this);
    height_ = new QLineEdit(size_text_of(config, "height"), this);
    auto* size_row = new QHBoxLayout();
    size_row->addWidget(width_, 1);
    size_row->addWidget(new QLabel("×", this));
    size_row->addWidget(height_, 1);

    fullscreen_ = new QCheckBox("Полноэкранный режим", this);
    fullscreen_->setChecked(flag_of(config, "fullscreen", false));
    auto_join_ = new QCheckBox("Автоматический вход на сервер", this);
    auto_join_->setChecked(flag_of(config, "auto_join", true));

    jvm_args_ = new QLineEdit(qs(core::string_or(config, "jvm_args")), this);
    jvm_args_->setPlaceholderText("Если не знаете, оставьте пустым");

    java_ = new QLineEdit(qs(core::string_or(config, "java_path")), this);
    java_->setPlaceholderText("Автоматический выбор Java по требованиям сборки");
    java_browse_ = new QPushButton("Обзор…", this);
    connect(java_browse_, &QPushButton::clicked, this, &SettingsDialog::browse_java);

    storage_ = new QLineEdit(qs(core::string_or(config, "install_root")), this);
    // The placeholder shows the default folder, which an empty field stands for.
    storage_->setPlaceholderText(text_of(app::app_data_dir()));
    storage_browse_ = new QPushButton("Обзор…", this);
    connect(storage_browse_, &QPushButton::clicked, this, &SettingsDialog::browse_storage);

    DialogButtons buttons = dialog_buttons(this, "Применить");
    confirm_ = buttons.confirm;
    confirm_->setDefault(true);

    layout->addWidget(title);
    layout->addWidget(new QLabel("Оперативная память", this));
    layout->addLayout(memory_row);
    layout->addWidget(dialog_text("Рекомендуется 4096–8192 МБ для больших сборок", this));
    layout->addWidget(new QLabel("Размер окна", this));
    layout->addLayout(size_row);
    layout->addWidget(fullscreen_);
    layout->addWidget(auto_join_);
    layout->addWidget(new QLabel("Дополнительные аргументы JVM", this));
    layout->addWidget(jvm_args_);
    layout->addWidget(new QLabel("Java — путь к java.exe/java", this));
    layout->addLayout(field_row(java_, java_browse_));
    layout->addWidget(new QLabel("Папка сборок", this));
    layout->addLayout(field_row(storage_, storage_browse_));
    layout->addWidget(
        dialog_text("В папке создаются instances и user-instances. Смена папки — после перезапуска лаунчера. "
                    "Старые сборки не переносятся. Очистите поле для значения по умолчанию.",
                    this));
    layout->addLayout(buttons.row);
}

Json SettingsDialog::values() const {
    Json values = Json::object();
    // The paths are trimmed, while width and height are stored as the strings typed, so the auto
    // word or a number's text is kept as is.
    values["java_path"] = java_->text().trimmed().toStdString();
    values["install_root"] = storage_->text().trimmed().toStdString();
    values["memory"] = memory_->value();
    values["width"] = width_->text().toStdString();
    values["height"] = height_->text().toStdString();
    values["fullscreen"] = fullscreen_->isChecked();
    values["auto_join"] = auto_join_->isChecked();
    values["jvm_args"] = jvm_args_->text().toStdString();
    return values;
}

void SettingsDialog::browse_java() {
    QString chosen =
        prompter_.open_file(this, "Выберите Java 21", java_->text(), "Java (java.exe javaw.exe java);;Все файлы (*)");
    if (!chosen.isEmpty()) java_->setText(chosen);
}

void SettingsDialog::browse_storage() {
    QString start = storage_->text().trimmed();
    // An empty field opens the chooser at the default folder.
    if (start.isEmpty()) start = text_of(app::app_data_dir());
    QString chosen = prompter_.existing_directory(this, "Папка сборок", start);
    if (!chosen.isEmpty()) storage_->setText(chosen);
}

void SettingsDialog::accept() {
    // When a check refuses, the dialog stays open and keeps every field as the player left it.
    if (check_paths()) QDialog::accept();
}

bool SettingsDialog::check_paths() {
    QString java_text = java_->text().trimmed();
    QString folder_text = storage_->text().trimmed();

    // javaw.exe has no console output to check; its java.exe beside it is the one to keep.
    if (!java_text.isEmpty()) {
        fs::path java = path_of(java_text);
        // The file name is compared lower-cased, so JAVAW.EXE is rewritten too. The field shows
        // java.exe even if a later check then refuses.
        if (core::ascii_lower(core::utf8_of(java.filename())) == "javaw.exe") {
            java_text = text_of(java.parent_path() / "java.exe");
            java_->setText(java_text);
        }
    }

    // The error_code overloads turn filesystem errors into a false answer instead of an exception,
    // so an unreadable path is warned about rather than thrown.
    std::error_code error;
    if (!java_text.isEmpty()) {
        fs::path java = path_of(java_text);
        if (!java.is_absolute() || !fs::is_regular_file(java, error)) {
            prompter_.message(this, MessageKind::warning, "Java",
                              "Выберите существующий исполняемый файл Java по полному пути.");
            return false;
        }
    }
    if (!folder_text.isEmpty()) {
        fs::path folder = path_of(folder_text);
        // A folder that does not exist yet is accepted if its path is absolute; only an existing
        // non-directory is refused.
        if (!folder.is_absolute() || (fs::exists(folder, error) && !fs::is_directory(folder, error))) {
            prompter_.message(this, MessageKind::warning, "Папка сборок", "Укажите полный путь к папке, а не к файлу.");
            return false;
        }
    }

    try {
        // On success the Java field takes the path validate_java returns. An empty folder field
        // validates the default folder instead, and the message of any exception is shown as
        // written.
        if (!java_text.isEmpty()) java_->setText(text_of(app::validate_java(path_of(java_text))));
        app::validate_storage(folder_text.isEmpty() ? app::app_data_dir() : path_of(folder_text));
    } catch (const std::exception& failure) {
        prompter_.message(this, MessageKind::warning, "Настройки путей", QString::fromUtf8(failure.what()));
        return false;
    }
    return true;
}

}  // namespace korva::ui
