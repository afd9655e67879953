/*
 * Watches focus, mouse and touch events for widgets under a root and writes their `focusVisible`
 * style property. The property is true only after keyboard focus, and false after any other focus
 * or press. The filter never blocks an event.
 */
#include "ui/platform/focus_tracker.h"

#include <QFocusEvent>
#include <QWidget>

#include "ui/platform/style_property.h"

namespace korva::ui::platform {

namespace {

// Mouse, popup, window activation and other reasons do not show the ring.
bool keyboard_reason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

}  // namespace

FocusVisibleTracker::FocusVisibleTracker(QWidget* root) : QObject(root), root_(root) {}

bool FocusVisibleTracker::inside_root(const QWidget* widget) const {
    // Walks up the parent chain, so a widget counts when it is the root itself or any descendant
    // of it.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == root_) return true;
    return false;
}

bool FocusVisibleTracker::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut && type != QEvent::MouseButtonPress &&
        type != QEvent::TouchBegin)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // root_ is a QPointer, so it reads null once the root is destroyed and every event is then
    // ignored.
    if (!widget || !root_ || !inside_root(widget)) return false;
    const bool visible = type == QEvent::FocusIn && keyboard_reason(static_cast<QFocusEvent*>(event)->reason());
    // Only a change is written: every write would re-polish, and mouse presses are frequent.
    if (widget->property("focusVisible").isValid() || visible) set_style_property(widget, "focusVisible", visible);
    return false;
}

}  // namespace korva::ui::platform
