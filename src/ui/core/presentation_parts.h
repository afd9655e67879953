#pragma once
// Pieces both presentations of the launcher window build from: styled labels, the value boxes
// of the details panel, and the worlds' cover pictures.

#include <QPixmap>
#include <QString>

#include <vector>

#include "app/catalog.h"

class QFrame;
class QLabel;

namespace korva::ui::core {

QLabel* styled_label(const QString& text, const QString& look, const QString& object_name = {});

struct ValueBox {
    QFrame* frame = nullptr;
    QLabel* value = nullptr;
};

// A frame "metaBox" holding a caption over a value; `value` is used when given, else a new "—".
ValueBox value_box(const QString& caption, bool compact, QLabel* value = nullptr);

// The cover pictures of the worlds (the world's artwork, else the hero picture), decoded side by
// side off the window thread: each is a large PNG, and decoding them one after another is most
// of the window's start-up.
std::vector<QPixmap> load_covers(const std::vector<const app::ServerProfile*>& servers);

}  // namespace korva::ui::core
