#pragma once
// Pieces both presentations of the launcher window build from: styled labels, secondary buttons, the value boxes
// of the details panel, and the worlds' cover pictures.

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <vector>

#include "app/catalog.h"

class QFrame;
class QLabel;
class QPushButton;

namespace korva::ui {
class PictureLoader;
class ServerCard;
}  // namespace korva::ui

namespace korva::ui {

QLabel* styled_label(const QString& text, const QString& look, const QString& object_name = {});

struct ValueBox {
    QFrame* frame = nullptr;
    QLabel* value = nullptr;
};

// A button of the "secondaryButton" look, `height` pixels high, with `icon` when given.
QPushButton* secondary_button(const QString& text, int height, const QIcon& icon = {});

// A frame "metaBox" holding a caption over a value; `value` is used when given, else a new "—".
ValueBox value_box(const QString& caption, bool compact, QLabel* value = nullptr);

// Starts decoding the card's cover picture (the world's artwork, else the hero picture); the card
// shows it once it is ready.
void load_cover(PictureLoader& loader, ServerCard* card);

}  // namespace korva::ui
