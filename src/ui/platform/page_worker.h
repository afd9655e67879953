#pragma once
// A page's reads of the disk run on threads of their own, so that a slow disk or a large folder
// never stalls the window. A page starts a read, goes on, and shows the result when it arrives;
// a page that asked again meanwhile shows only the latest result, and a page that is gone drops
// what its reads found.

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

#include "play/launch_lock.h"

namespace korva::ui::platform {

class PageWorker {
public:
    // Results are delivered on `page`'s thread; the worker is a member of the page.
    explicit PageWorker(QObject* page) : target_(std::make_shared<Target>()) { target_->page = page; }
    // A read still running finishes on its own; what it read is dropped.
    ~PageWorker() {
        std::lock_guard lock(target_->mutex);
        target_->page = nullptr;
    }
    PageWorker(const PageWorker&) = delete;
    PageWorker& operator=(const PageWorker&) = delete;

    // Runs `read()` on a background thread, then `show(result)` on the page's thread, unless a
    // later run was started meanwhile. `read` must not touch widgets; `show` may.
    template <class Read, class Show>
    void run(Read read, Show show) {
        const unsigned run_id = ++requested_;
        play::start_background([target = target_, this, run_id, read = std::move(read), show = std::move(show)] {
            auto result = read();
            // Under the mutex the page either still lives, and the delivery is posted before it
            // goes (and dropped with its other queued events), or it is gone and nothing is posted.
            std::lock_guard lock(target->mutex);
            if (!target->page) return;
            QMetaObject::invokeMethod(
                target->page,
                [this, run_id, show = std::move(show), result = std::move(result)]() mutable {
                    if (run_id != requested_) return;  // reads may finish out of order
                    shown_ = run_id;
                    show(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    // Whether a read has not yet been shown.
    bool busy() const { return shown_ != requested_; }

private:
    struct Target {
        std::mutex mutex;
        QObject* page = nullptr;
    };

    std::shared_ptr<Target> target_;
    unsigned requested_ = 0;
    unsigned shown_ = 0;
};

}  // namespace korva::ui::platform
