/*
 * Draws one square rail button with four small label badges as child widgets, placed at offsets
 * from the button's corners and restyled only through style properties. The tooltip text is split
 * into a title and a status, and an update line is added when one is flagged; the result is stored
 * as the ordinary toolTip. Qt's own tooltip event is swallowed. Entering the button starts a
 * single-shot timer whose timeout shows that text beside the rail, and leaving stops the timer and
 * hides the text. The badges are placed again on every resize.
 */
#include "ui/platform/rail_button.h"

#include <QEvent>
#include <QLabel>
#include <QToolTip>

#include <algorithm>

#include "ui/platform/style_property.h"

namespace korva::ui::platform {

namespace {

// Each badge starts hidden and uses plain text, so a caller's text is never read as rich text.
QLabel* badge(QWidget* parent, const char* name, int width, int height) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(width, height);
    // Badges sit over the button; the button must still get every click and hover.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

}  // namespace

// Members are initialised in declaration order, so all four badges exist before the body positions
// them with place_badges.
RailButton::RailButton(const QString& text, const QString& tooltip, QWidget* parent)
    : QToolButton(parent),
      status_dot_(badge(this, "railStatusDot", 10, 10)),
      update_badge_(badge(this, "railUpdateBadge", 10, 10)),
      progress_badge_(badge(this, "railProgressBadge", 25, 16)),
      notification_badge_(badge(this, "railNotificationBadge", 8, 8)) {
    setText(text);
    setFixedSize(RAIL_BUTTON_SIZE, RAIL_BUTTON_SIZE);
    setCursor(Qt::PointingHandCursor);
    // The property gets a defined false value, so the style sheet has a value to match before
    // set_active is ever called; the dot's "unavailable" state stays hidden until set_status shows
    // it.
    setProperty("dataActive", false);
    status_dot_->setProperty("state", "unavailable");
    progress_badge_->setAlignment(Qt::AlignCenter);
    tooltip_timer_.setSingleShot(true);
    tooltip_timer_.setInterval(RAIL_TOOLTIP_DELAY_MS);
    connect(&tooltip_timer_, &QTimer::timeout, this, &RailButton::show_tooltip);
    set_tooltip(tooltip);
    place_badges();
}

void RailButton::set_tooltip(const QString& text) {
    // Only the first line break splits: "Alpha\nOnline\nBeta" gives title "Alpha" and status
    // "Online\nBeta".
    const qsizetype line_break = text.indexOf('\n');
    title_ = line_break < 0 ? text : text.left(line_break);
    status_ = line_break < 0 ? QString() : text.mid(line_break + 1);
    rebuild_tooltip();
}

// The ordinary tooltip property carries the same text as the delayed one (for accessibility
// tools and anyone reading it), but Qt's own tooltip event is swallowed in event() so that only
// one tooltip, beside the rail, ever shows.
void RailButton::rebuild_tooltip() {
    QStringList lines{title_};
    if (!status_.isEmpty()) lines << status_;
    if (update_available_) lines << QStringLiteral("● Доступно обновление");
    setToolTip(lines.join('\n'));
    setAccessibleName(title_);
    // An open tooltip is refreshed only while hovered and after the delay has run out, so a change
    // never makes the tooltip show early.
    if (hovered_ && QToolTip::isVisible() && !tooltip_timer_.isActive()) show_tooltip();
}

void RailButton::set_status(const QString& state) {
    set_style_property(status_dot_, "state", state);
    status_dot_->show();
}

void RailButton::set_update_available(bool available) {
    update_available_ = available;
    update_badge_->setVisible(available);
    rebuild_tooltip();
}

void RailButton::set_download_progress(std::optional<int> percent) {
    if (!percent) {
        progress_badge_->hide();
        return;
    }
    // Values outside the range are clamped: 100 shows "99" and -5 shows "0".
    progress_badge_->setText(QString::number(std::clamp(*percent, 0, 99)));
    progress_badge_->show();
}

void RailButton::set_notification(bool on) {
    notification_badge_->setVisible(on);
}

void RailButton::set_active(bool active) {
    set_style_property(this, "dataActive", active);
    setAccessibleDescription(active ? QStringLiteral("Текущий раздел") : QString());
}

bool RailButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QToolButton::event(event);
}

void RailButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    tooltip_timer_.start();
    QToolButton::enterEvent(event);
}

void RailButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    tooltip_timer_.stop();
    QToolTip::hideText();
    QToolButton::leaveEvent(event);
}

void RailButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    place_badges();
}

void RailButton::show_tooltip() {
    if (!hovered_) return;
    // The tooltip is shown 10 px past the button's right edge and 7 px down, which puts it beside
    // the rail instead of under the cursor.
    QToolTip::showText(mapToGlobal(QPoint(width() + 10, 7)), toolTip(), this);
}

// Positions depend on the current size; at 48×48 the status dot sits at (4,34), the update badge
// at (35,4), the progress badge at (21,30) and the notification badge at (37,5).
void RailButton::place_badges() {
    const int w = width();
    const int h = height();
    status_dot_->move(4, h - 14);
    update_badge_->move(w - 13, 4);
    progress_badge_->move(w - 27, h - 18);
    notification_badge_->move(w - 11, 5);
}

}  // namespace korva::ui::platform
