#include "ui/core/presentation_parts.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <future>

#include "app/resources.h"

namespace korva::ui::core {

QLabel* styled_label(const QString& text, const QString& look, const QString& object_name) {
    auto* label = new QLabel(text);
    if (!look.isEmpty()) label->setStyleSheet(look);
    if (!object_name.isEmpty()) label->setObjectName(object_name);
    return label;
}

ValueBox value_box(const QString& caption, bool compact, QLabel* value) {
    auto* box = new QFrame;
    box->setObjectName("metaBox");
    box->setMinimumHeight(compact ? 64 : 82);
    auto* layout = new QVBoxLayout(box);
    if (compact)
        layout->setContentsMargins(12, 9, 12, 9);
    else
        layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(compact ? 3 : 5);
    layout->addWidget(styled_label(caption, "color: #7185a3; font-size: 10px; font-weight: 600; letter-spacing: 2px;"));
    if (!value) value = new QLabel("—");
    value->setStyleSheet("color: #f8fafc; font-size: 15px; font-weight: 600;");
    value->setMinimumHeight(22);
    layout->addWidget(value);
    return {box, value};
}

std::vector<QPixmap> load_covers(const std::vector<const app::ServerProfile*>& servers) {
    std::vector<std::future<QImage>> pending;
    for (const app::ServerProfile* server : servers) {
        const std::string name = server->artwork.empty() ? "korva-hero.png" : server->artwork;
        const QString path = QString::fromStdString(app::resource(name).string());
        pending.push_back(std::async(std::launch::async, [path] { return QImage(path); }));
    }
    std::vector<QPixmap> covers;
    for (std::future<QImage>& image : pending) covers.push_back(QPixmap::fromImage(image.get()));
    return covers;
}

}  // namespace korva::ui::core
