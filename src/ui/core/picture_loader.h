#pragma once
// Decodes the window's large pictures (world covers, the background) on threads of their own
// while the window is built and shown, and hands each one to the window thread as it is ready,
// so neither the first frame nor closing the window waits for a PNG decoder.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace korva::ui::core {

class PictureLoader : public QObject {
    Q_OBJECT

public:
    explicit PictureLoader(QObject* parent = nullptr);
    // Decoders still running finish on their own; what they decode is dropped.
    ~PictureLoader() override;

    // Starts decoding `path`; `ready` runs on this object's thread with the picture (null when
    // the file cannot be read).
    void load(const QString& path, std::function<void(const QImage&)> ready);
    // Pictures started but not yet handed over (tools that render the window wait for none).
    int pending() const { return pending_; }

    struct Target;

private:
    std::shared_ptr<Target> target_;
    int pending_ = 0;
};

}  // namespace korva::ui::core
