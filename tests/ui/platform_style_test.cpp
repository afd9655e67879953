// The platform style sheet: it parses, and its property selectors reach the rail and the bars.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/platform/focus_tracker.h"
#include "ui/platform/platform_style.h"
#include "ui/platform/rail_button.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/style_property.h"
#include "ui/qt_app.h"

using korva::ui::platform::RailButton;

namespace {

QStringList warnings;

// The offscreen platform's own complaints about window features are not the sheet's.
void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && !text.contains("This plugin does not support")) warnings << text;
}

QColor centre_colour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

TEST(PlatformStyle, ParsesAndColoursWidgetsByNameAndProperty) {
    korva::test::qt_app();
    QMainWindow window;
    auto* body = new QWidget(&window);
    auto* layout = new QVBoxLayout(body);
    auto* button = new RailButton("RH", "RIVETHOLM", body);
    auto* bar = new korva::ui::platform::PlatformStatusBar("1.0", body);
    layout->addWidget(button);
    layout->addWidget(bar);
    window.setCentralWidget(body);

    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(record);
    window.setStyleSheet(korva::ui::platform::platform_style_sheet());
    window.resize(400, 300);
    window.show();
    window.grab();

    const std::pair<const char*, QColor> dots[] = {
        {"online", QColor("#44d18b")}, {"maintenance", QColor("#e2ad4f")}, {"development", QColor("#e2ad4f")},
        {"closed", QColor("#e2ad4f")}, {"offline", QColor("#657184")},     {"something", QColor("#657184")}};
    for (const auto& [state, colour] : dots) {
        button->set_status(state);
        EXPECT_EQ(centre_colour(button->status_dot()), colour) << state;
    }
    // The button's face colour sits a little inside its left edge, clear of the text and badges.
    auto face = [button] { return button->grab().toImage().pixelColor(6, 24); };
    EXPECT_EQ(face(), QColor("#101722"));
    button->set_active(true);
    EXPECT_EQ(face(), QColor("#16304b"));
    qInstallMessageHandler(previous);

    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    EXPECT_EQ(bar->version()->font().pixelSize(), 10);
    EXPECT_EQ(bar->version()->palette().color(QPalette::WindowText), QColor("#74859a"));
}
