/*
 * Builds the modal form for a new instance and turns its widgets into plain values once it is
 * accepted. The constructor lays out the basic fields and hides a second panel, made by
 * build_advanced, behind a checkable button. It wires the template box to apply_template and runs
 * that once for the first entry, so the loader and memory start in step with it. Callers read
 * values() for what creation needs and apply_options() for launch settings. accept() keeps the
 * dialog open while the window size is half-set or too small, and file and folder choosers go
 * through the shared Prompter.
 */
#include "ui/pages/create_instance_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::pages {
namespace {

// Filter in the Qt file-dialog form "label (patterns)", shared by the icon and banner choosers.
const char* const IMAGE_FILTER = "Изображения (*.png *.jpg *.jpeg *.webp)";

// Field text with surrounding white space removed, as a UTF-8 std::string; a blank field gives an
// empty string.
std::string trimmed(const QLineEdit* field) {
    return field->text().trimmed().toStdString();
}

// The range is set before the value, so a value outside low..high is clamped into it; the parent
// owns the box.
QSpinBox* spin(int low, int high, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

// A field with a button beside it that fills it from a chooser.
QWidget* chosen_path(QLineEdit* field, const QString& caption, const std::function<QString()>& choose,
                     QWidget* parent) {
    // Adding field to a layout installed on row reparents it to row, whatever parent it was
    // created with.
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    // Zero margins keep the row aligned with the plain fields around it in the form.
    line->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 gives the field all spare width, while the button keeps its natural size.
    line->addWidget(field, 1);
    QPushButton* browse = platform::button(caption, row);
    line->addWidget(browse);
    // field is the context object, so the connection ends when the field is destroyed; choose is
    // copied into the lambda, so the caller's function object need not outlive the row.
    QObject::connect(browse, &QPushButton::clicked, field, [field, choose] {
        const QString chosen = choose();
        // An empty result means the chooser was dismissed, so the current text is kept rather than
        // erased.
        if (!chosen.isEmpty()) field->setText(chosen);
    });
    return row;
}

}  // namespace

// 0 × 0 is the only automatic case; otherwise each side must meet its own minimum. So 0 × 600 and
// 800 × 0 fail, 300 × 600 fails, and 320 × 240 passes.
bool resolution_allowed(int width, int height) {
    if (width == 0 && height == 0) return true;
    return width >= 320 && height >= 240;
}

// Splits on runs of any white space and drops empty pieces, so "  -Xss2M   -Dx=1 " gives two
// arguments; quotes are not treated specially, so no argument can contain a space.
std::vector<std::string> split_arguments(const QString& text) {
    std::vector<std::string> arguments;
    for (const QString& piece : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        arguments.push_back(piece.toStdString());
    return arguments;
}

// prompter_ is held by reference, so the Prompter must outlive the dialog.
CreateInstanceDialog::CreateInstanceDialog(Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
    setWindowTitle("Новая сборка");
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit("Моя сборка", this);
    version_ = new QLineEdit("1.21.1", this);
    loader_ = new QComboBox(this);
    // Item texts are in title case; values() lowers them and choose_loader matches without case,
    // which keeps both in step with the lower-case loader names in TEMPLATES.
    loader_->addItems({"Fabric", "NeoForge", "Forge", "Vanilla"});
    loader_->setToolTip("Загрузчик модов. Моды обычно требуют конкретный loader.");
    template_ = new QComboBox(this);
    // Rows are added in TEMPLATES order, so a combo index is also an index into TEMPLATES.
    for (const InstanceTemplate& entry : TEMPLATES) template_->addItem(qs(entry.name));
    form->addRow("Название", name_);
    form->addRow("Minecraft", version_);
    form->addRow("Загрузчик", loader_);
    form->addRow("Шаблон (без предустановленных модов)", template_);
    column->addLayout(form);

    advanced_button_ = platform::button("Дополнительные настройки ▾", this);
    advanced_button_->setCheckable(true);
    column->addWidget(advanced_button_);
    // Must run before apply_template below, which writes to memory_ and loader_version_; those
    // exist only once this panel is built.
    advanced_ = build_advanced();
    advanced_->setVisible(false);
    column->addWidget(advanced_);
    // The button's check state alone drives the panel's visibility.
    connect(advanced_button_, &QPushButton::toggled, advanced_, &QWidget::setVisible);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = platform::button("Отмена", this);
    QPushButton* create = platform::button("Создать", this);
    create->setObjectName("playLarge");
    // As the default button, create is triggered by Enter in a line edit, so that path also goes
    // through accept and its resolution check.
    create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &CreateInstanceDialog::accept);

    // The combo already selected row 0 while it was being filled, before this connection existed,
    // so the first template is applied by hand.
    connect(template_, &QComboBox::currentIndexChanged, this, &CreateInstanceDialog::apply_template);
    apply_template(0);
}

// Creates each advanced widget as a child of panel and stores it in its member; memory starts at
// 4096 MB and both size boxes at 0.
QWidget* CreateInstanceDialog::build_advanced() {
    auto* panel = new QWidget(this);
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    loader_version_ = new QLineEdit(panel);
    loader_version_->setPlaceholderText("Можно оставить пустым");
    loader_version_->setToolTip("Пусто — Korva выберет рекомендуемую версию, если она известна.");
    install_path_ = new QLineEdit(panel);
    install_path_->setPlaceholderText("По умолчанию — KORVA/user-instances/<id>");
    icon_ = new QLineEdit(panel);
    icon_->setPlaceholderText("Необязательно");
    java_ = new QLineEdit(panel);
    memory_ = spin(1024, 32768, 4096, panel);
    memory_->setSuffix(" МБ");
    jvm_args_ = new QLineEdit(panel);
    width_ = spin(0, 7680, 0, panel);
    // The special text replaces the display of the minimum, so 0 reads as automatic rather than as
    // a size.
    width_->setSpecialValueText("Авто");
    height_ = spin(0, 4320, 0, panel);
    height_->setSpecialValueText("Авто");
    banner_ = new QLineEdit(panel);

    form->addRow("Версия загрузчика", loader_version_);
    // Each chooser gets the field's current text as its starting point and fills the field only on
    // a non-empty result.
    form->addRow(
        "Папка установки",
        chosen_path(
            install_path_, "Обзор…",
            [this] { return prompter_.existing_directory(this, "Папка новой сборки", install_path_->text()); }, panel));
    form->addRow(
        "Иконка / artwork",
        chosen_path(
            icon_, "Выбрать…",
            [this] { return prompter_.open_file(this, "Иконка сборки", icon_->text(), IMAGE_FILTER); }, panel));
    form->addRow("Java (пусто — автоматически)", java_);
    form->addRow("Память", memory_);
    form->addRow("JVM arguments", jvm_args_);
    form->addRow("Ширина игры", width_);
    form->addRow("Высота игры", height_);
    form->addRow("Баннер",
                 chosen_path(
                     banner_, "Выбрать…",
                     [this] { return prompter_.open_file(this, "Баннер", banner_->text(), IMAGE_FILTER); }, panel));
    return panel;
}

void CreateInstanceDialog::choose_loader(const QString& loader) {
    // findText gives -1 when nothing matches, and index -1 clears the selection, so currentText()
    // and values().loader become empty.
    loader_->setCurrentIndex(static_cast<int>(loader_->findText(loader, Qt::MatchFixedString)));
}

void CreateInstanceDialog::apply_template(int index) {
    // Out-of-range indexes, including -1 from a cleared combo, are ignored.
    if (index < 0 || index >= static_cast<int>(TEMPLATES.size())) return;
    // Only loader and memory come from the template, and loader version is cleared; name, game
    // version and paths are left alone. Example: index 3 selects NeoForge and 6144 MB.
    const InstanceTemplate& chosen = TEMPLATES[static_cast<std::size_t>(index)];
    choose_loader(qs(chosen.loader));
    memory_->setValue(static_cast<int>(chosen.memory_mb));
    loader_version_->clear();
}

NewInstanceValues CreateInstanceDialog::values() const {
    // name is kept untrimmed, while version, loader version and path are trimmed; loader is the
    // combo text lowered, so "NeoForge" becomes "neoforge".
    return {name_->text().toStdString(), version_->text().trimmed().toStdString(),
            loader_->currentText().toLower().toStdString(), trimmed(loader_version_), trimmed(install_path_)};
}

void CreateInstanceDialog::apply_options(instances::UserInstance& instance) const {
    // 0 width and height are copied as they are, so 0 × 0 stores the automatic size; blank Java,
    // icon and banner fields become empty strings.
    instance.memory_mb = memory_->value();
    instance.java_path = trimmed(java_);
    instance.jvm_args = split_arguments(jvm_args_->text());
    instance.resolution_width = width_->value();
    instance.resolution_height = height_->value();
    instance.icon = trimmed(icon_);
    instance.banner = trimmed(banner_);
}

void CreateInstanceDialog::accept() {
    // On a refused size the dialog stays open with the entries intact; otherwise the base accept
    // closes it with Accepted.
    if (!resolution_allowed(width_->value(), height_->value())) {
        prompter_.message(this, MessageKind::warning, "Разрешение",
                          "Укажите обе стороны от 320 × 240 или оставьте обе в режиме Авто.");
        return;
    }
    QDialog::accept();
}

}  // namespace korva::ui::pages
