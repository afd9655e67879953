/*
 * Builds a two-pane window with a list on the left and the selected world's picture, name and
 * details on the right. The list holds every world from every project in the catalog. The
 * constructor loads the configuration and the catalog, flattens each project's servers into
 * worlds_ as pointers into projects_, and then builds the widgets. Selecting a row shows that
 * world and stores its id as the remembered world. The configuration is saved only when that id
 * actually changes.
 */
#include "ui/core/catalog_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/resources.h"
#include "app/startup.h"
#include "core/log.h"

namespace korva::ui::core {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Maps the known loader ids to display names, and shows an unknown id as it stands. A version is
// appended after a space when present, so "fabric" with "0.15" gives "Fabric 0.15".
QString loader_label(const app::ServerProfile& world) {
    static const std::pair<const char*, const char*> names[] = {
        {"vanilla", "Vanilla"}, {"fabric", "Fabric"}, {"neoforge", "NeoForge"}, {"forge", "Forge"}};
    QString loader = qs(world.loader);
    for (auto [id, name] : names)
        if (world.loader == id) loader = name;
    return world.loader_version.empty() ? loader : loader + " " + qs(world.loader_version);
}

// A world without its own artwork falls back to the shared hero picture. A file that cannot be
// read yields a null pixmap.
QPixmap artwork(const app::ServerProfile& world) {
    std::string name = world.artwork.empty() ? "korva-hero.png" : world.artwork;
    return QPixmap(qs(app::resource(name).string()));
}

constexpr const char* STYLE = R"(
QMainWindow, QWidget#root { background: #06111d; }
QListWidget { background: #0b1726; border: none; color: #dfe8f5; font-size: 15px; padding: 8px; }
QListWidget::item { padding: 10px; border-radius: 8px; }
QListWidget::item:selected { background: #17304d; color: #ffffff; }
QLabel#title { color: #f4f7fc; font-size: 28px; font-weight: 600; }
QLabel#details { color: #8da0b8; font-size: 14px; }
QLabel#footer { color: #52647a; font-size: 12px; }
)";

}  // namespace

CatalogWindow::CatalogWindow(QWidget* parent) : QMainWindow(parent) {
    config_ = app::load_config();
    projects_ = app::ProjectCatalog(app::app_data_dir() / "projects.json").load();
    // worlds_ holds pointers into the servers vectors inside projects_. They stay valid only as
    // long as projects_ is not modified after this loop.
    for (const app::Project& project : projects_)
        for (const app::ServerProfile& server : project.servers) worlds_.push_back(&server);
    build();
}

void CatalogWindow::build() {
    setWindowTitle(QString::fromUtf8(app::APP_NAME.data(), app::APP_NAME.size()));
    resize(1100, 680);
    setStyleSheet(STYLE);

    auto* root = new QWidget;
    root->setObjectName("root");
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new QListWidget;
    list_->setFixedWidth(300);
    list_->setIconSize(QSize(64, 36));
    for (const app::ServerProfile* world : worlds_) {
        auto* item = new QListWidgetItem(QIcon(artwork(*world)), qs(world->name));
        list_->addItem(item);
    }
    layout->addWidget(list_);

    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(14);
    picture_ = new QLabel;
    picture_->setMinimumHeight(320);
    picture_->setAlignment(Qt::AlignCenter);
    title_ = new QLabel;
    title_->setObjectName("title");
    title_->setTextFormat(Qt::PlainText);
    details_ = new QLabel;
    details_->setObjectName("details");
    details_->setTextFormat(Qt::PlainText);
    details_->setWordWrap(true);
    auto* footer = new QLabel("KORVA Launcher " + qs(app::CURRENT_VERSION()));
    footer->setObjectName("footer");
    column->addWidget(picture_, 1);
    column->addWidget(title_);
    column->addWidget(details_);
    column->addStretch();
    column->addWidget(footer);
    layout->addWidget(detail, 1);
    setCentralWidget(root);

    // This is connected before the initial row is set, so the setCurrentRow call below triggers
    // show_world for the first display.
    connect(list_, &QListWidget::currentRowChanged, this, &CatalogWindow::show_world);

    // Defaults to row 0 when the remembered id is absent or not in the catalog. If ids repeat, the
    // last match wins.
    int selected = 0;
    std::string wanted = korva::core::string_or(config_, "selectedWorld");
    for (std::size_t i = 0; i < worlds_.size(); ++i)
        if (worlds_[i]->id == wanted) selected = static_cast<int>(i);
    // An empty catalog selects nothing and leaves the detail pane blank.
    if (!worlds_.empty()) list_->setCurrentRow(selected);
}

void CatalogWindow::show_world(int row) {
    // currentRowChanged sends -1 when no row is current, and any out-of-range row is ignored.
    if (row < 0 || row >= static_cast<int>(worlds_.size())) return;
    const app::ServerProfile& world = *worlds_[static_cast<std::size_t>(row)];
    QPixmap picture = artwork(world);
    // A picture that fails to load leaves the previously shown pixmap in place.
    if (!picture.isNull())
        picture_->setPixmap(picture.scaled(QSize(720, 405), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    title_->setText(qs(world.name));
    QStringList lines;
    lines << "Minecraft " + qs(world.minecraft_version) + " · " + loader_label(world);
    lines << "Рекомендуется памяти: " + QString::number(world.recommended_memory_mb) + " МБ";
    if (world.visibility == "coming_soon") lines << "Сборка готовится";
    details_->setText(lines.join("\n"));

    // Skips the write when this world is already the remembered one. That is the case for the
    // initial selection restored from the configuration.
    if (korva::core::string_or(config_, "selectedWorld") == world.id) return;
    app::remember_world(config_, world.id);
    // A failed save is only logged. The selection still shows and stays in config_, so the next
    // successful save includes it.
    try {
        app::save_config(config_);
    } catch (const std::exception& e) {
        korva::core::log_line(std::string("cannot save the configuration: ") + e.what());
    }
}

}  // namespace korva::ui::core
