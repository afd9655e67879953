#pragma once
// The splash the core window's start shows while it looks for a newer launcher release: a dark
// frameless picture with "KORVA" and the step under way. The look runs on a worker; the splash
// keeps painting meanwhile.

#include <QSplashScreen>
#include <QString>

#include <cstdint>
#include <functional>

namespace korva::ui {

// "KORVA", an empty line and the step, with two spaces and the whole percentage when `total` is
// not zero.
QString splash_message(const QString& step, std::int64_t done, std::int64_t total);

using StepReport = std::function<void(const QString& step, std::int64_t done, std::int64_t total)>;

class StartupSplash : public QSplashScreen {
    Q_OBJECT

public:
    StartupSplash();

    void show_step(const QString& step, std::int64_t done, std::int64_t total);

    // Runs `work` on a worker and returns when it is done, the splash painting meanwhile; the
    // steps `work` reports are shown in order. An exception of `work` is rethrown here.
    void run(const std::function<void(const StepReport&)>& work);
};

}  // namespace korva::ui
