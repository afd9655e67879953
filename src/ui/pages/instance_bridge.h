#pragma once
// The instances page's results from its workers, delivered on the window thread: a success
// message, a failure, a new or changed instance to select, and a step of a long copy.

#include <QObject>
#include <QString>

namespace korva::ui::pages {

class InstanceBridge : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Refresh keeping the selection, then show the message.
    void task_done(const QString& message);
    // Show the message as a warning.
    void task_failed(const QString& message);
    // Refresh selecting `id` (the first row when empty), then show the message.
    void instance_ready(const QString& id, const QString& message);
    // A step of a long operation, for the overview's statistics.
    void operation_progress(const QString& message);
};

}  // namespace korva::ui::pages
