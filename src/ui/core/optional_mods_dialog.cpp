/*
 * Builds a checklist of a world's optional mods from a JSON array catalog, one checkbox and one
 * details paragraph per entry, inside a scrolling body. Each box starts from the saved selection
 * under the mod's lower-cased id, or else from the entry's "defaultEnabled". `values()` returns
 * the id and checked state of every box in catalog order. A catalog that is not an array, or is an
 * empty one, shows only a notice, and then `values()` is empty.
 */
#include "ui/core/optional_mods_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

#include "ui/core/dialog_frame.h"
#include "ui/core/plain_text.h"
#include "ui/core/qt_text.h"

namespace korva::ui {

using core::Json;

namespace {

// A member as text, or `fallback` when it is missing, null or empty.
QString text_or(const Json& entry, const char* key, const QString& fallback) {
    // A null member counts as missing. Any other value goes through `core::text_form`, so a number
    // shows as its text, and an empty result also falls back.
    const Json* value = core::member(entry, key);
    if (!value || value->is_null()) return fallback;
    QString text = qs(core::text_form(*value));
    return text.isEmpty() ? fallback : text;
}

// Ids are lower-cased, so saved selections only match when their keys are lower case too. An entry
// without an id gets an empty id.
QString mod_id(const Json& entry) {
    return text_or(entry, "id", QString()).toLower();
}

// Bytes to mebibytes, shown later with one decimal: 5242880 gives 5.0, and a missing or null size
// gives 0.
double download_megabytes(const Json& entry) {
    const Json* value = core::member(entry, "downloadSize");
    if (!value || value->is_null()) return 0;
    try {
        return static_cast<double>(core::whole_number(*value)) / 1048576.0;
    } catch (const std::exception&) {
        return 0;  // an unreadable size only loses its figure, never the mod's row
    }
}

// A saved choice wins even when it is false. "defaultEnabled" only checks the box when it is a
// real JSON boolean true, so the string "true" leaves the box unchecked.
bool initially_checked(const Json& entry, const std::string& id, const std::map<std::string, bool>& selections) {
    if (auto found = selections.find(id); found != selections.end()) return found->second;
    const Json* fallback = core::member(entry, "defaultEnabled");
    return fallback && fallback->is_boolean() && fallback->get<bool>();
}

}  // namespace

// Description, a line break, then the category (default "other"), the load (default "—") and the
// size. An entry with only a name reads "\nКатегория: other  •  Нагрузка: —  •  0.0 МБ".
QString optional_mod_details(const Json& entry) {
    return text_or(entry, "description", QString()) + "\n" +
           QString("Категория: %1  •  Нагрузка: %2  •  %3 МБ")
               .arg(text_or(entry, "category", "other"), text_or(entry, "performanceImpact", "—"),
                    QString::number(download_megabytes(entry), 'f', 1));
}

OptionalModsDialog::OptionalModsDialog(QWidget* parent, const Json& optional_catalog,
                                       const std::map<std::string, bool>& optional_selections)
    : QDialog(parent) {
    QVBoxLayout* layout = dialog_column(this, "Опциональные моды", {620, 620}, {28, 24, 28, 24}, 16);
    layout->addWidget(dialog_heading("Опциональные моды", this));
    layout->addWidget(dialog_text(
        "Выберите дополнительные моды для текущего мира. Изменения применятся при следующем запуске.", this));

    // Only a non-empty array gets the scrolling list. Anything else shows the notice, and `boxes_`
    // stays empty.
    const bool empty = !optional_catalog.is_array() || optional_catalog.empty();
    if (empty) {
        layout->addWidget(dialog_text("Для этой сборки опциональные моды пока не опубликованы.", this, false));
        layout->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget(scroll);
        auto* list = new QVBoxLayout(body);
        list->setContentsMargins(0, 0, 8, 0);
        list->setSpacing(16);
        // Entries with the same lower-cased id each get their own row and their own pair in
        // `values()`, in catalog order.
        for (const Json& entry : optional_catalog) {
            std::string id = mod_id(entry).toStdString();
            // The box is labelled with "name", or with the lower-cased id when the name is missing
            // or empty.
            auto* box = new QCheckBox(text_or(entry, "name", qs(id)), body);
            box->setChecked(initially_checked(entry, id, optional_selections));
            list->addWidget(box);
            list->addWidget(dialog_text(optional_mod_details(entry), body));
            boxes_.emplace_back(std::move(id), box);
        }
        list->addStretch(1);
        scroll->setWidget(body);
        layout->addWidget(scroll, 1);
    }

    DialogButtons buttons = dialog_buttons(this, "Применить");
    buttons.cancel->setObjectName("secondary");
    layout->addLayout(buttons.row);
    show_as_plain_text(this);
}

// Reads the boxes at call time, so it reports the state as the dialog left it, whether it was
// accepted or not.
std::vector<std::pair<std::string, bool>> OptionalModsDialog::values() const {
    std::vector<std::pair<std::string, bool>> values;
    values.reserve(boxes_.size());
    for (const auto& [id, box] : boxes_) values.emplace_back(id, box->isChecked());
    return values;
}

}  // namespace korva::ui
