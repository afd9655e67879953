/*
 * Shows a dark splash while start-up work runs on a worker thread. The constructor shows the
 * splash at once. run then blocks in a local event loop until the worker finishes, so the splash
 * keeps painting. Each report from the worker is posted to the application object and applied by
 * show_step on the GUI thread.
 */
#include "ui/core/startup_splash.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QPointer>

#include <exception>
#include <memory>
#include <thread>

namespace korva::ui {

namespace {

constexpr int SPLASH_WIDTH = 520;
constexpr int SPLASH_HEIGHT = 210;

QPixmap splash_picture() {
    QPixmap picture(SPLASH_WIDTH, SPLASH_HEIGHT);
    picture.fill(QColor("#0b1220"));
    return picture;
}

}  // namespace

QString splash_message(const QString& step, std::int64_t done, std::int64_t total) {
    QString message = "KORVA\n\n" + step;
    // The percentage uses integer division: done 3 of total 8 gives 300 / 8 = 37%. A zero total
    // leaves the percentage out, which also avoids dividing by zero.
    if (total != 0) message += "  " + QString::number(done * 100 / total) + "%";
    return message;
}

StartupSplash::StartupSplash() : QSplashScreen(splash_picture(), Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    show();
    // Paints the splash once before the caller goes on to block.
    QCoreApplication::processEvents();
}

void StartupSplash::show_step(const QString& step, std::int64_t done, std::int64_t total) {
    showMessage(splash_message(step, done, total), Qt::AlignCenter, QColor("#f4f7fb"));
    QCoreApplication::processEvents();
}

void StartupSplash::run(const std::function<void(const StepReport&)>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    QPointer<StartupSplash> self(this);
    QPointer<QEventLoop> waiting(&loop);
    const StepReport report = [self](const QString& step, std::int64_t done, std::int64_t total) {
        QMetaObject::invokeMethod(
            qApp,
            [self, step, done, total] {
                // The QPointer drops any report that arrives after the splash has been destroyed.
                if (self) self->show_step(step, done, total);
            },
            Qt::QueuedConnection);
    };
    std::thread worker([&work, &report, &failure, waiting] {
        try {
            work(report);
        } catch (...) {
            failure = std::current_exception();
        }
        // After every step the work reported, in order.
        QMetaObject::invokeMethod(
            qApp,
            [waiting] {
                if (waiting) waiting->quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace korva::ui
