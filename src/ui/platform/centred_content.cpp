#include "ui/platform/centred_content.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>

namespace korva::ui::platform {

QWidget* centred_content(QScrollArea* scroll, int max_width) {
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's own background shows through: a viewport filled with the palette's base colour
    // would be a white sheet under the dark style.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setObjectName("pageBody");
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    auto* content = new QWidget;
    content->setMaximumWidth(max_width);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The content takes the width first, up to its maximum; the two stretches share the rest.
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);
    scroll->setWidget(body);
    return content;
}

}  // namespace korva::ui::platform
