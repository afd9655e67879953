#pragma once
// The editor's "Состав пакета" tab (the mods and their sides) and the reviewer's "Review" tab.

#include <QString>
#include <QWidget>

#include <array>
#include <utility>

class QComboBox;
class QListWidget;
class QPushButton;

namespace korva::ui::pages {

// The bulk buttons and the side each one sets, in button order.
inline constexpr std::array<std::pair<const char*, const char*>, 4> BULK_SIDES = {{
    {"Client", "client"},
    {"Server", "server"},
    {"Both", "both"},
    {"Optional Client", "optional-client"},
}};

class ModSidesTab : public QWidget {
public:
    explicit ModSidesTab(QWidget* parent = nullptr);

    QListWidget* mods() const { return mods_; }
    // The five sides in alphabetical order.
    QComboBox* side() const { return side_; }
    const std::array<QPushButton*, BULK_SIDES.size()>& bulk() const { return bulk_; }
    QPushButton* automatic() const { return automatic_; }

private:
    QListWidget* mods_;
    QComboBox* side_;
    std::array<QPushButton*, BULK_SIDES.size()> bulk_{};
    QPushButton* automatic_;
};

class ReviewTab : public QWidget {
public:
    explicit ReviewTab(QWidget* parent = nullptr);

    QListWidget* inbox() const { return inbox_; }
    QPushButton* open() const { return open_; }
    QPushButton* request_changes() const { return request_changes_; }
    QPushButton* approve() const { return approve_; }
    QPushButton* reject() const { return reject_; }

private:
    QListWidget* inbox_;
    QPushButton* open_;
    QPushButton* request_changes_;
    QPushButton* approve_;
    QPushButton* reject_;
};

}  // namespace korva::ui::pages
