#pragma once
// A page's reads of the disk run on threads of their own, so that a slow disk or a large folder
// never stalls the window. A page starts a read, goes on, and shows the result when it arrives;
// a page that asked again meanwhile shows only the latest result. The threads are tracked: a
// page that goes waits for its reads and drops what they found.

#include <QMetaObject>
#include <QObject>

#include <utility>

#include "ui/platform/worker_set.h"

namespace korva::ui::platform {

class PageWorker {
public:
    // Results are delivered on `page`'s thread; the worker is a member of the page.
    explicit PageWorker(QObject* page) : page_(page) {}
    // A read still running is waited for (reads are bounded: a log's end, one folder's listing);
    // what it read is dropped.
    ~PageWorker() { workers_.stop_and_join(); }
    PageWorker(const PageWorker&) = delete;
    PageWorker& operator=(const PageWorker&) = delete;

    // Runs `read()` on a background thread, then `show(result)` on the page's thread, unless a
    // later run was started meanwhile. `read` must not touch widgets; `show` may.
    template <class Read, class Show>
    void run(Read read, Show show) {
        const unsigned run_id = ++requested_;
        workers_.start([this, run_id, read = std::move(read), show = std::move(show)](const WorkerSet::Handle& handle) {
            auto result = read();
            handle.deliver(page_, [this, run_id, show, result = std::move(result)]() mutable {
                if (run_id != requested_) return;  // reads may finish out of order
                shown_ = run_id;
                show(std::move(result));
            });
        });
    }

    // Whether a read has not yet been shown.
    bool busy() const { return shown_ != requested_; }

private:
    QObject* page_;
    unsigned requested_ = 0;
    unsigned shown_ = 0;
    WorkerSet workers_;  // last: stopped and joined before the rest goes
};

}  // namespace korva::ui::platform
