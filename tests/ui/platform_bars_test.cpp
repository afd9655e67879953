// The platform window's title bar, status bar and keyboard-focus marker.

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/platform/focus_tracker.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/title_bar.h"
#include "ui/qt_app.h"

using korva::ui::platform::FocusVisibleTracker;
using korva::ui::platform::PlatformStatusBar;
using korva::ui::platform::TitleBar;

TEST(PlatformTitleBar, HasTheCaptionAccountButtonAndNamedControls) {
    korva::test::qt_app();
    QWidget window;
    TitleBar bar(&window);
    EXPECT_EQ(bar.objectName(), "platformTitleBar");
    // The bar's height is fixed at 58, whatever the parent window's size.
    EXPECT_EQ(bar.height(), 58);
    EXPECT_EQ(bar.context()->objectName(), "titleContext");
    EXPECT_EQ(bar.context()->text(), "KORVA / DISCOVER");
    EXPECT_EQ(bar.profile()->objectName(), "accountButton");
    EXPECT_EQ(bar.profile()->text(), "Войти");
    const std::pair<QPushButton*, QString> controls[] = {
        {bar.minimum(), "—"}, {bar.maximum(), "□"}, {bar.close(), "×"}};
    for (const auto& [control, text] : controls) {
        EXPECT_EQ(control->objectName(), "windowControl");
        EXPECT_EQ(control->size(), QSize(43, 40));
        EXPECT_EQ(control->text(), text);
        // Only the close control has closeControl set to true, which is how the style sheet can
        // pick it out from the other two.
        EXPECT_EQ(control->property("closeControl").toBool(), control == bar.close());
    }

    int maximize = 0, profile = 0;
    QObject::connect(&bar, &TitleBar::maximize_toggle_requested, [&] { ++maximize; });
    QObject::connect(&bar, &TitleBar::profile_requested, [&] { ++profile; });
    // The maximum button and a left double-click on the bar itself both emit
    // maximize_toggle_requested, which is why the count reaches 2.
    bar.maximum()->click();
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(300, 20), bar.mapToGlobal(QPointF(300, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &twice);
    bar.profile()->click();
    EXPECT_EQ(maximize, 2);
    EXPECT_EQ(profile, 1);
}

TEST(PlatformStatusBar, ShowsVersionChannelAndTheDownloadIndicator) {
    korva::test::qt_app();
    for (const auto& [environment, channel] : {std::pair{"staging", "PRIVATE · STAGING"}, {"production", "PRIVATE"}}) {
        // The environment is read when the bar is built: "staging" adds " · STAGING" to the
        // channel, while "production" gives just PRIVATE.
        qputenv("KORVA_ENVIRONMENT", environment);
        PlatformStatusBar bar("1.4.2");
        EXPECT_EQ(bar.version()->text(), QString("KORVA 1.4.2 · ") + channel);
    }
    // The variable is unset so that later bars, and later tests, build with no environment set.
    qunsetenv("KORVA_ENVIRONMENT");
    PlatformStatusBar bar("1.4.2");
    EXPECT_EQ(bar.objectName(), "platformStatusBar");
    EXPECT_EQ(bar.height(), 34);
    EXPECT_EQ(bar.network()->text(), "● Сервисы: проверка");
    EXPECT_EQ(bar.java()->text(), "Java: проверка");
    EXPECT_EQ(bar.download()->objectName(), "downloadIndicator");
    // The download indicator stays hidden until set_download is called with a total above zero.
    EXPECT_TRUE(bar.download()->isHidden());

    // The name's & is doubled in the expected text, because a single & in button text marks a
    // shortcut; the percentage is done/total kept within 0 to 100 (512/1024 is 50%, 2048/1024 is
    // 100%, -5 is 0%), and the speed is in bytes per second (3.5 * 1048576 shows as 3.5 МБ/с),
    // left out when it is zero or negative.
    const struct {
        qint64 done, total;
        double speed;
        const char* text;
    } cases[] = {{512, 1024, 3.5 * 1048576, "↓ R&&D · 50% · 3.5 МБ/с"},
                 {2048, 1024, 0.0, "↓ R&&D · 100%"},
                 {-5, 1024, -1.0, "↓ R&&D · 0%"}};
    for (const auto& c : cases) {
        bar.set_download("R&D", c.done, c.total, c.speed);
        EXPECT_FALSE(bar.download()->isHidden());
        EXPECT_EQ(bar.download()->text(), QString(c.text));
    }
    // A total of zero hides the indicator again, whatever the done count is.
    bar.set_download("R&D", 5, 0);
    EXPECT_TRUE(bar.download()->isHidden());

    int downloads = 0;
    QObject::connect(&bar, &PlatformStatusBar::downloads_requested, [&] { ++downloads; });
    bar.download()->click();
    EXPECT_EQ(downloads, 1);
}

TEST(FocusVisibleTracker, MarksKeyboardFocusOnlyInsideItsRoot) {
    QApplication& app = korva::test::qt_app();
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* field = new QLineEdit(&root);
    layout->addWidget(field);
    QLineEdit outside;
    FocusVisibleTracker tracker(&root);
    // The tracker is an application-wide filter, so it also sees events of widgets outside its
    // root; the outside field below checks that it leaves them alone.
    app.installEventFilter(&tracker);

    auto send_focus = [](QWidget* w, QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent event(type, reason);
        QApplication::sendEvent(w, &event);
    };
    // Tab, backtab and shortcut focus set focusVisible, while mouse and other reasons clear it,
    // and losing focus clears it too.
    const struct {
        QEvent::Type type;
        Qt::FocusReason reason;
        bool visible;
    } steps[] = {{QEvent::FocusIn, Qt::TabFocusReason, true},      {QEvent::FocusOut, Qt::TabFocusReason, false},
                 {QEvent::FocusIn, Qt::BacktabFocusReason, true},  {QEvent::FocusIn, Qt::MouseFocusReason, false},
                 {QEvent::FocusIn, Qt::ShortcutFocusReason, true}, {QEvent::FocusIn, Qt::OtherFocusReason, false}};
    for (const auto& step : steps) {
        send_focus(field, step.type, step.reason);
        EXPECT_EQ(field->property("focusVisible").toBool(), step.visible) << step.reason;
    }
    send_focus(field, QEvent::FocusIn, Qt::TabFocusReason);
    // A mouse press on a field that already shows keyboard focus clears the marker.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), field->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    EXPECT_FALSE(field->property("focusVisible").toBool());

    send_focus(&outside, QEvent::FocusIn, Qt::TabFocusReason);
    // Outside the root the property is never set at all, not merely set to false.
    EXPECT_FALSE(outside.property("focusVisible").isValid());
    // The filter is removed here, before the stack-held tracker is destroyed, because the
    // application outlives this test.
    app.removeEventFilter(&tracker);
}
