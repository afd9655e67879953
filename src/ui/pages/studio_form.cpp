/*
 * Builds the studio editor's release and presentation tabs and moves values between their widgets
 * and a project JSON object. The build methods create the widgets and record them in the struct's
 * pointers and maps, and `fill` and `store` use those records. So a build method must run before
 * `fill` or `store`. `fill` reads with fallbacks: a missing or non-string value shows as empty,
 * and an unknown choice falls back to the first item. `store` writes every field back and keeps
 * the keys of the `presentation` and `metadata` sections that the form does not show.
 */
#include "ui/pages/studio_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/core/qt_text.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::pages {
namespace {

// A key that is missing or holds a non-string value gives an empty QString. A numeric
// `max_players` therefore shows as empty.
QString text_of(const core::Json& object, std::string_view key) {
    const core::Json* value = core::member(object, std::string(key));
    return value && value->is_string() ? qs(value->get<std::string>()) : QString();
}

// Returns a reference to a static empty object when the key is missing or not an object. Callers
// can always read from the result, and a copy of it starts empty.
const core::Json& section(const core::Json& project, const char* key) {
    static const core::Json empty = core::Json::object();
    const core::Json* found = core::member(project, key);
    return found && found->is_object() ? *found : empty;
}

QPlainTextEdit* text_box() {
    auto* box = new QPlainTextEdit;
    box->setMaximumHeight(90);
    return box;
}

void choose(QComboBox* box, const QString& value) {
    // `findText` gives -1 for a value not in the list, and that falls back to item 0. Kind "pack"
    // shows "modpack"; channel "nightly" shows "dev".
    const int index = box->findText(value);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

}  // namespace

QWidget* StudioForm::build_release_tab() {
    auto* tab = new QWidget;
    auto* rows = new QFormLayout(tab);
    channel = new QComboBox;
    channel->addItems({"dev", "beta", "stable"});
    name = new QLineEdit;
    kind = new QComboBox;
    kind->addItems({"modpack", "server", "world"});
    version = new QLineEdit;
    version->setToolTip("Версия вашего проекта, например 1.4.2. Это не версия Minecraft.");
    description = text_box();
    changelog = text_box();
    rows->addRow("Канал локального релиза", channel);
    rows->addRow("Название", name);
    rows->addRow("Тип", kind);
    rows->addRow("Версия", version);
    rows->addRow("Описание", description);
    rows->addRow("Изменения", changelog);
    return tab;
}

QWidget* StudioForm::build_presentation_tab() {
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    auto* rows = new QFormLayout;
    // The rows follow `METADATA_ROWS` order, but the `metadata` map is sorted by key. So `fill`
    // and `store` visit the fields in alphabetical order, not in row order.
    for (const auto& [key, title] : METADATA_ROWS) {
        auto* field = new QLineEdit;
        metadata.emplace(std::string(key), field);
        rows->addRow(title, field);
    }
    for (const auto& [key, title] : ASSET_ROWS) {
        auto* line = new QHBoxLayout;
        auto* field = new QLineEdit;
        // The buttons are only created here. StudioPage connects each one to `choose_asset`
        // through `asset_buttons`.
        QPushButton* choose_button = platform::button("Выбрать…", tab);
        line->addWidget(field, 1);
        line->addWidget(choose_button);
        assets.emplace(std::string(key), field);
        asset_buttons.emplace(std::string(key), choose_button);
        rows->addRow(title, line);
    }
    column->addLayout(rows);
    preview = platform::button("Предпросмотр страницы мира", tab);
    column->addWidget(preview, 0, Qt::AlignLeft);
    column->addStretch(1);
    return tab;
}

void StudioForm::fill(const core::Json& project) {
    name->setText(text_of(project, "name"));
    choose(kind, text_of(project, "kind"));
    version->setText(text_of(project, "version"));
    const QString chosen_channel = text_of(project, "channel");
    // An empty or missing channel is shown as "dev".
    choose(channel, chosen_channel.isEmpty() ? QString("dev") : chosen_channel);
    for (const auto& [key, field] : metadata) field->setText(text_of(section(project, "metadata"), key));
    for (const auto& [key, field] : assets) field->setText(text_of(section(project, "presentation"), key));
    description->setPlainText(text_of(project, "description"));
    changelog->setPlainText(text_of(project, "changelog"));
}

// The release texts are stored as typed. The presentation and metadata values are trimmed, so "
// #ff0000 " is stored as "#ff0000".
void StudioForm::store(core::Json& project) const {
    project["name"] = name->text().toStdString();
    project["kind"] = kind->currentText().toStdString();
    project["version"] = version->text().toStdString();
    project["channel"] = channel->currentText().toStdString();
    project["description"] = description->toPlainText().toStdString();
    project["changelog"] = changelog->toPlainText().toStdString();
    // Starts from the project's existing section, so the form's keys overwrite their values and
    // every other key in it is kept.
    core::Json presentation = section(project, "presentation");
    for (const auto& [key, field] : assets) presentation[key] = field->text().trimmed().toStdString();
    project["presentation"] = presentation;
    core::Json metadata_values = section(project, "metadata");
    for (const auto& [key, field] : metadata) metadata_values[key] = field->text().trimmed().toStdString();
    project["metadata"] = metadata_values;
}

}  // namespace korva::ui::pages
