#pragma once
// Decodes a window's large pictures (world covers, the background) on threads of their own and
// hands each one to the window thread as it is ready. Decoding begins once the window has shown
// its first frame: decoders running while the window is built and painted slow that first frame
// by a third on a two-core machine, and a picture is not ready for it either way. The first
// frame never waits for a decoder; closing the window waits for the decodes already running (one
// picture each), so that no decoder outlives the window and the application's image plugins.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "ui/platform/worker_set.h"

class QWidget;

namespace korva::ui {

class PictureLoader : public QObject {
    Q_OBJECT

public:
    // Decoding starts after `window` first shows (at once if it is already on screen).
    explicit PictureLoader(QWidget* window);
    // Waits for the decoders still running; what they decode is dropped, and pictures not begun
    // are not decoded.
    ~PictureLoader() override;

    // Decodes `path` (once decoding has started); `ready` runs on this object's thread with the
    // picture (null when the file cannot be read).
    void load(const QString& path, std::function<void(const QImage&)> ready);
    // Pictures asked for but not yet handed over (tools that render the window wait for none).
    int pending() const { return pending_; }
    bool started() const { return started_; }

    struct Target;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Job {
        QString path;
        std::function<void(const QImage&)> ready;
    };

    void start();
    void decode(Job job);

    QWidget* window_;
    std::shared_ptr<Target> target_;
    std::vector<Job> waiting_;
    bool started_ = false;
    int pending_ = 0;
    // Last, so that it is joined first: before anything a decoder could still reach is gone.
    platform::WorkerSet decoders_;
};

}  // namespace korva::ui
