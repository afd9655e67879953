#pragma once
// Marks keyboard focus for the style sheet: a widget reached by Tab, Back-Tab or a shortcut gets
// the property `focusVisible` true and shows a focus ring; focus by mouse or by code does not.

#include <QObject>
#include <QPointer>

class QWidget;

namespace korva::ui::platform {

class FocusVisibleTracker : public QObject {
    Q_OBJECT

public:
    // Looks only at widgets inside `root`; install it on the application with installEventFilter.
    explicit FocusVisibleTracker(QWidget* root);

protected:
    // Never consumes an event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inside_root(const QWidget* widget) const;

    QPointer<QWidget> root_;
};

}  // namespace korva::ui::platform
