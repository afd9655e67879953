#pragma once
// Threads a window starts for its pages' work (a storage recount, a world's state, a service
// check). Unlike detached threads they are tracked: closing the window asks them to stop at
// their next safe point and waits for them, so none of them outlives the objects it reports to.
// Results reach the window thread through `deliver`, which drops them once stopping has begun.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/thread_handover.h"

namespace korva::ui::platform {

class WorkerSet {
public:
    // What a worker sees of its set: whether it should stop, and a way to hand a result over.
    class Handle {
    public:
        bool stopping() const { return stopping_->load(); }
        // Runs `result` on `receiver`'s thread unless the set is stopping or `receiver` is gone.
        template <class F>
        void deliver(QObject* receiver, F result) const {
            if (stopping()) return;
            QPointer<QObject> guard(receiver);
            auto hand_over = [guard, stopping = stopping_, result = std::move(result)]() mutable {
                core::handed_over(stopping.get());
                if (guard && !stopping->load()) result();
            };
            core::handing_over(stopping_.get());
            QMetaObject::invokeMethod(receiver, std::move(hand_over), Qt::QueuedConnection);
        }

    private:
        friend class WorkerSet;
        explicit Handle(std::shared_ptr<std::atomic<bool>> stopping) : stopping_(std::move(stopping)) {}
        std::shared_ptr<std::atomic<bool>> stopping_;
    };

    WorkerSet() = default;
    ~WorkerSet() { stop_and_join(); }
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    // Runs `work` on a thread of its own; nothing once stopping has begun. A `work` that throws
    // ends its thread quietly: workers report their failures as results.
    void start(std::function<void(const Handle&)> work);
    // Whether a worker has not finished yet.
    bool running() const;
    // Asks every worker to stop and waits for all of them; later starts run nothing.
    void stop_and_join();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void join_finished();

    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace korva::ui::platform
