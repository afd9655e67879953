/*
 * Builds the two studio tab widgets: ModSidesTab, a multi-select mod list with a side combo, one
 * bulk button per BULK_SIDES entry and an automatic-classification button, and ReviewTab, an inbox
 * list above four action buttons. The constructors only create and lay out child widgets and
 * connect no signals. The page reaches those widgets through the accessors and wires them itself.
 */
#include "ui/pages/studio_tabs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/platform/page_parts.h"

namespace korva::ui::pages {

ModSidesTab::ModSidesTab(QWidget* parent) : QWidget(parent), mods_(new QListWidget(this)), side_(new QComboBox(this)) {
    // Extended selection lets several mods be picked at once, which the bulk buttons act on
    // through selectedItems().
    mods_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Showing a mod's side looks its text up here with findText, so these items must match the
    // side strings stored in the project exactly.
    side_->addItems({"both", "client", "optional-client", "server", "unknown"});
    side_->setToolTip(
        "Client — только клиент; Server — только сервер; Both — обе стороны; Optional Client — "
        "необязательный клиентский мод.");
    auto* bulk_row = new QHBoxLayout;
    // bulk_ has the same size as BULK_SIDES, so button i carries the label of entry i and keeps
    // that entry's order.
    for (std::size_t index = 0; index < BULK_SIDES.size(); ++index) {
        bulk_[index] = platform::button(BULK_SIDES[index].first, this);
        bulk_row->addWidget(bulk_[index]);
    }
    bulk_row->addStretch(1);
    automatic_ = platform::button("Определить очевидные стороны автоматически", this);

    auto* rows = new QFormLayout;
    rows->addRow("Моды", mods_);
    rows->addRow("Сторона (вручную)", side_);
    rows->addRow("Выбранные отметить как", bulk_row);
    auto* column = new QVBoxLayout(this);
    column->addLayout(rows);
    column->addWidget(automatic_, 0, Qt::AlignLeft);
    QLabel* note = platform::label(
        "unknown — укажите сторону перед серверным экспортом.\n"
        "client / optional-client — только клиент; server — сервер; both — обе стороны.",
        "muted", this);
    // Plain text keeps the note from being read as rich text.
    note->setTextFormat(Qt::PlainText);
    column->addWidget(note);
}

ReviewTab::ReviewTab(QWidget* parent)
    : QWidget(parent),
      inbox_(new QListWidget(this)),
      open_(platform::button("Открыть .korva-submission", this)),
      request_changes_(platform::button("Request Changes", this)),
      approve_(platform::button("Approve Candidate", this)),
      reject_(platform::button("Reject", this)) {
    auto* column = new QVBoxLayout(this);
    QLabel* title = platform::label("REVIEWER INBOX · imported packages are untrusted", "sectionTitle", this);
    // The title is shown verbatim, with no rich-text interpretation.
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    column->addWidget(inbox_, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* pressed : {open_, request_changes_, approve_, reject_}) buttons->addWidget(pressed);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

}  // namespace korva::ui::pages
