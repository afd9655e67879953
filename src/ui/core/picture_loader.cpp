#include "ui/core/picture_loader.h"

#include <QMetaObject>

namespace korva::ui::core {

PictureLoader::PictureLoader(QObject* parent) : QObject(parent) {}

PictureLoader::~PictureLoader() {
    // Joined here, before QObject's destructor discards the deliveries still queued for us.
    decoders_.clear();
}

void PictureLoader::load(const QString& path, std::function<void(const QImage&)> ready) {
    ++pending_;
    decoders_.emplace_back([this, path, ready = std::move(ready)]() mutable {
        QImage picture(path);
        QMetaObject::invokeMethod(
            this,
            [this, picture = std::move(picture), ready = std::move(ready)] {
                --pending_;
                ready(picture);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace korva::ui::core
