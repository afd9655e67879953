#include "ui/core/picture_loader.h"

#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <mutex>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "ui/core/image_file.h"

namespace korva::ui {
namespace {

// Decoders run at the lowest priority, so the window thread goes first while it handles input
// and paints; on a busy machine they still get their share and the pictures still arrive.
void yield_to_the_window() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#endif
}

bool on_screen(const QWidget* window) {
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

}  // namespace

// What a decoder delivers to: the loader while it lives. The destructor clears it under the
// mutex, so a delivery is either posted before the loader goes (and dropped with its other
// queued events) or not at all.
struct PictureLoader::Target {
    std::mutex mutex;
    PictureLoader* loader = nullptr;
};

PictureLoader::PictureLoader(QWidget* window) : QObject(window), window_(window), target_(std::make_shared<Target>()) {
    target_->loader = this;
    if (on_screen(window_)) {
        started_ = true;
        return;
    }
    // The window's platform window exists once it is shown; its first exposure paints the
    // first frame, and decoding starts when control is back in the event loop after it.
    window_->installEventFilter(this);
    if (window_->windowHandle()) window_->windowHandle()->installEventFilter(this);
}

PictureLoader::~PictureLoader() {
    std::lock_guard lock(target_->mutex);
    target_->loader = nullptr;
}

bool PictureLoader::eventFilter(QObject* watched, QEvent* event) {
    if (!started_) {
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
        if (watched == window_->windowHandle() && event->type() == QEvent::Expose &&
            window_->windowHandle()->isExposed())
            QTimer::singleShot(0, this, [this] { start(); });
    }
    return QObject::eventFilter(watched, event);
}

void PictureLoader::start() {
    if (started_) return;
    started_ = true;
    window_->removeEventFilter(this);
    if (window_->windowHandle()) window_->windowHandle()->removeEventFilter(this);
    std::vector<Job> waiting = std::move(waiting_);
    waiting_.clear();
    for (Job& job : waiting) decode(std::move(job));
}

void PictureLoader::load(const QString& path, std::function<void(const QImage&)> ready) {
    ++pending_;
    if (!started_) {
        waiting_.push_back({path, std::move(ready)});
        return;
    }
    decode({path, std::move(ready)});
}

void PictureLoader::decode(Job job) {
    decoders_.start([target = target_, path = std::move(job.path),
                     ready = std::move(job.ready)](const platform::WorkerSet::Handle& handle) mutable {
        if (handle.stopping()) return;
        yield_to_the_window();
        QImage picture = read_image_file(path);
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
    });
}

}  // namespace korva::ui
