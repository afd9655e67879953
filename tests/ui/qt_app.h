#pragma once
// The one QApplication of a ui test process, created on first use (on the offscreen platform
// that the test main selects).

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <ostream>

namespace korva::test {

inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "korva-ui-tests";
    static char* argv[] = {name, nullptr};
    // Qt's GStreamer media backend aborts where the GStreamer plugins are missing; the FFmpeg one
    // decodes with the libraries the machine has. Chosen before the first player exists.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Never destroyed: tearing Qt down among the other statics at exit is not safe.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `timeout_ms` has passed; answers `done`.
inline bool spin_until(const std::function<bool()>& done, int timeout_ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace korva::test

// Failed expectations on Qt texts print the text, not its UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
