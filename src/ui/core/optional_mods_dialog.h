#pragma once
// The optional mods dialog: one check box per optional mod of a world's pack, with its
// description, category, load and download size. The list scrolls, so long catalogs keep the
// buttons in view.

#include <QDialog>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

class QCheckBox;

namespace korva::ui {

class OptionalModsDialog : public QDialog {
    Q_OBJECT

public:
    // `optional_catalog` is the updater's list of optional mod entries; `optional_selections`
    // the player's stored choices by lower-case id.
    OptionalModsDialog(QWidget* parent, const core::Json& optional_catalog,
                       const std::map<std::string, bool>& optional_selections);

    // Each entry's lower-case id and its check state, in catalog order.
    std::vector<std::pair<std::string, bool>> values() const;

    QCheckBox* check_box(std::size_t index) const { return boxes_.at(index).second; }

private:
    std::vector<std::pair<std::string, QCheckBox*>> boxes_;
};

// The details line under a mod's check box: its description, then category, load and size.
QString optional_mod_details(const core::Json& entry);

}  // namespace korva::ui
