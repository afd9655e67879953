#include "ui/core/picture_loader.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace korva::ui::core {
namespace {

// Decoders run at the lowest priority, so the window thread goes first while it builds and
// paints; on a busy machine they still get their share and the pictures still arrive.
void yield_to_the_window() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#endif
}

}  // namespace

// What a decoder delivers to: the loader while it lives. The destructor clears it under the
// mutex, so a delivery is either posted before the loader goes (and dropped with its other
// queued events) or not at all.
struct PictureLoader::Target {
    std::mutex mutex;
    PictureLoader* loader = nullptr;
};

PictureLoader::PictureLoader(QObject* parent) : QObject(parent), target_(std::make_shared<Target>()) {
    target_->loader = this;
}

PictureLoader::~PictureLoader() {
    std::lock_guard lock(target_->mutex);
    target_->loader = nullptr;
}

void PictureLoader::load(const QString& path, std::function<void(const QImage&)> ready) {
    ++pending_;
    std::thread([target = target_, path, ready = std::move(ready)]() mutable {
        yield_to_the_window();
        QImage picture(path);
        std::lock_guard lock(target->mutex);
        if (!target->loader) return;
        PictureLoader* loader = target->loader;
        QMetaObject::invokeMethod(
            loader,
            [loader, picture = std::move(picture), ready = std::move(ready)] {
                --loader->pending_;
                ready(picture);
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace korva::ui::core
