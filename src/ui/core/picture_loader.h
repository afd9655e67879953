#pragma once
// Decodes a window's large pictures (world covers, the background) on threads of their own and
// hands each one to the window thread as it is ready. Decoding begins once the window has shown
// its first frame: decoders running while the window is built and painted slow that first frame
// by a third on a two-core machine, and a picture is not ready for it either way. Neither the
// first frame nor closing the window waits for a decoder.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace korva::ui {

class PictureLoader : public QObject {
    Q_OBJECT

public:
    // Decoding starts after `window` first shows (at once if it is already on screen).
    explicit PictureLoader(QWidget* window);
    // Decoders still running finish on their own; what they decode is dropped.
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
};

}  // namespace korva::ui
