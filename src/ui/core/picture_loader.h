#pragma once
// Decodes the window's large pictures (world covers, the background) on threads of their own
// while the window is built and shown, and hands each one to the window thread as it is ready,
// so the first frame never waits for a PNG decoder.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <thread>
#include <vector>

namespace korva::ui::core {

class PictureLoader : public QObject {
    Q_OBJECT

public:
    explicit PictureLoader(QObject* parent = nullptr);
    // Waits for the decoders still running; pictures they finish are dropped.
    ~PictureLoader() override;

    // Starts decoding `path`; `ready` runs on this object's thread with the picture (null when
    // the file cannot be read).
    void load(const QString& path, std::function<void(const QImage&)> ready);
    // Pictures started but not yet handed over (tools that render the window wait for none).
    int pending() const { return pending_; }

private:
    int pending_ = 0;
    std::vector<std::jthread> decoders_;
};

}  // namespace korva::ui::core
