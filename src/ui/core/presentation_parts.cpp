/*
 * Small widget factories shared by the launcher's presentations, plus the start of a card's cover
 * decode. Each factory creates its widgets without a parent, so the layout the caller adds them to
 * takes ownership. value_box also returns its value label, so the caller can keep updating that
 * label after layout.
 */
#include "ui/core/presentation_parts.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/resources.h"
#include "ui/core/picture_loader.h"
#include "ui/core/server_card.h"

namespace korva::ui {

QLabel* styled_label(const QString& text, const QString& look, const QString& object_name) {
    auto* label = new QLabel(text);
    if (!look.isEmpty()) label->setStyleSheet(look);
    if (!object_name.isEmpty()) label->setObjectName(object_name);
    return label;
}

QPushButton* secondary_button(const QString& text, int height, const QIcon& icon) {
    auto* button = new QPushButton(text);
    button->setObjectName("secondaryButton");
    button->setFixedHeight(height);
    if (!icon.isNull()) button->setIcon(icon);
    return button;
}

ValueBox value_box(const QString& caption, bool compact, QLabel* value) {
    auto* box = new QFrame;
    box->setObjectName("metaBox");
    box->setMinimumHeight(compact ? 64 : 82);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(compact ? QMargins(12, 9, 12, 9) : QMargins(16, 14, 16, 14));
    layout->setSpacing(compact ? 3 : 5);
    layout->addWidget(styled_label(caption, "color: #7185a3; font-size: 10px; font-weight: 600; letter-spacing: 2px;"));
    // A label passed in keeps its own text but still gets the value look below, which replaces any
    // style sheet it already had.
    if (!value) value = new QLabel("—");
    value->setStyleSheet("color: #f8fafc; font-size: 15px; font-weight: 600;");
    value->setMinimumHeight(22);
    layout->addWidget(value);
    return {box, value};
}

void load_cover(PictureLoader& loader, ServerCard* card) {
    const app::ServerProfile& server = card->server();
    // An empty artwork name falls back to the hero picture, so every card asks for some cover.
    const std::string name = server.artwork.empty() ? "korva-hero.png" : server.artwork;
    loader.load(QString::fromStdString(app::resource(name).string()),
                [card = QPointer<ServerCard>(card)](const QImage& picture) {
                    if (card && !picture.isNull()) card->set_cover(QPixmap::fromImage(picture));
                });
}

}  // namespace korva::ui
