/*
 * Builds the rail from top to bottom: two section buttons, a separator, one button per pinned
 * world, the add button, a stretch, and five more sections. Section buttons are kept by route key
 * and world buttons by world id. select_route and the status, update and progress setters find
 * buttons through these maps, and ignore a world id that has no button.
 */
#include "ui/platform/world_rail.h"

#include <QVBoxLayout>

#include <algorithm>

#include "ui/core/qt_text.h"
#include "ui/platform/rail_button.h"

namespace korva::ui::platform {

namespace {

constexpr int SECTION_ICON_SIZE = 25;

// A linear scan of six entries; any state not listed, including an empty one, falls back to the
// unavailable label.
QString status_label(const QString& state) {
    static const std::pair<const char*, const char*> LABELS[] = {
        {"online", "Онлайн"},
        {"offline", "Офлайн"},
        {"unavailable", "Статус недоступен"},
        {"maintenance", "Технические работы"},
        {"development", "В разработке"},
        {"closed", "Доступ закрыт"},
    };
    for (const auto& [key, label] : LABELS)
        if (state == QLatin1String(key)) return QString::fromUtf8(label);
    return QStringLiteral("Статус недоступен");
}

}  // namespace

WorldRail::WorldRail(const std::vector<services::WorldView>& views, const QStringList& pinned_ids,
                     const std::map<QString, QIcon>& icons, QWidget* parent)
    : QFrame(parent) {
    setObjectName("worldRail");
    setFixedWidth(WORLD_RAIL_WIDTH);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 14, 13, 12);
    column->setSpacing(9);

    column->addWidget(add_section("◇", "KORVA — Главная", "home", &WorldRail::home_requested, icons));
    // The home button gets its own object name after add_section has made it, which sets it apart
    // from the other section buttons in style sheets.
    section_buttons_["home"]->setObjectName("korvaRailButton");
    column->addWidget(add_section("⌕", "Каталог миров", "worlds", &WorldRail::worlds_requested, icons));

    auto* separator = new QFrame(this);
    separator->setObjectName("railSeparator");
    separator->setFixedHeight(1);
    column->addWidget(separator);

    // The order follows views, not pinned_ids. A pinned id with no view gets no button. A repeated
    // view id replaces the earlier map entry, while both buttons stay in the column.
    for (const services::WorldView& view : views)
        if (pinned_ids.contains(qs(view.id()))) column->addWidget(add_world(view));

    add_button_ = new RailButton("+", "Добавить в KORVA", this);
    connect(add_button_, &RailButton::clicked, this, &WorldRail::add_requested);
    column->addWidget(add_button_);
    column->addStretch(1);

    column->addWidget(add_section("▦", "Мои сборки", "library", &WorldRail::library_requested, icons));
    column->addWidget(add_section("S", "Korva Studio", "studio", &WorldRail::studio_requested, icons));
    column->addWidget(add_section("↓", "Загрузки", "downloads", &WorldRail::downloads_requested, icons));
    column->addWidget(add_section("N", "Новости", "news", &WorldRail::news_requested, icons));
    column->addWidget(add_section("⚙", "Настройки", "settings", &WorldRail::settings_requested, icons));
}

RailButton* WorldRail::add_section(const QString& text, const QString& tooltip, const QString& key,
                                   void (WorldRail::*signal)(), const std::map<QString, QIcon>& icons) {
    auto* button = new RailButton(text, tooltip, this);
    // With an icon, the glyph text is cleared so that only the icon shows.
    if (auto icon = icons.find(key); icon != icons.end()) {
        button->setText({});
        button->setIcon(icon->second);
        button->setIconSize(QSize(SECTION_ICON_SIZE, SECTION_ICON_SIZE));
    }
    connect(button, &RailButton::clicked, this, signal);
    section_buttons_[key] = button;
    return button;
}

RailButton* WorldRail::add_world(const services::WorldView& view) {
    auto* button = new RailButton(qs(view.short_name), qs(view.title), this);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view is copied into the lambdas, so the signals carry the world as it was when the rail
    // was built.
    connect(button, &RailButton::clicked, this, [this, view] { emit world_requested(view); });
    connect(button, &RailButton::customContextMenuRequested, this,
            [this, button, view](const QPoint& at) { emit world_menu_requested(view, button->mapToGlobal(at)); });
    buttons_[qs(view.id())] = button;
    return button;
}

// An empty id clears every mark, on world and section buttons alike.
void WorldRail::select_world(const QString& id) {
    if (id.isEmpty())
        select_route({}, {});
    else
        select_route("world", id);
}

void WorldRail::select_route(const QString& route, const QString& world_id) {
    const bool world = route == QLatin1String("world");
    // The id is recorded for the world route even when no button has it; in that case nothing is
    // marked.
    marked_world_ = world ? world_id : QString();
    for (auto& [id, button] : buttons_) button->set_active(world && id == world_id);
    // Sections match by route key, so the world route, which has no section, leaves all of them
    // unmarked.
    for (auto& [key, button] : section_buttons_) button->set_active(key == route);
}

void WorldRail::set_status(const QString& world_id, const QString& state, int current, int maximum) {
    auto found = buttons_.find(world_id);
    if (found == buttons_.end()) return;
    RailButton* button = found->second;
    QString label = status_label(state);
    // Example: online with 12 of 50 gives the line "● Онлайн · 12/50" under the button's
    // accessible name in the tooltip.
    if (state == QLatin1String("online") && maximum > 0) label += QStringLiteral(" · %1/%2").arg(current).arg(maximum);
    button->set_tooltip(button->accessibleName() + "\n● " + label);
    button->set_status(state);
}

void WorldRail::set_update_available(const QString& world_id, bool available) {
    if (auto found = buttons_.find(world_id); found != buttons_.end()) found->second->set_update_available(available);
}

void WorldRail::set_download_progress(const QString& world_id, qint64 done, qint64 total) {
    auto found = buttons_.find(world_id);
    if (found == buttons_.end()) return;
    // The percentage is computed in qint64 before narrowing: 450 of 1000 gives 45. A total of 0 or
    // below clears the progress.
    found->second->set_download_progress(total <= 0 ? std::nullopt
                                                    : std::optional<int>(static_cast<int>(done * 100 / total)));
}

}  // namespace korva::ui::platform
