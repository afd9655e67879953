// The two looks: every rule parses, and the object names they key on reach the widgets.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/core/style.h"
#include "ui/qt_app.h"

namespace {

// Collects each non-debug, non-info message Qt reports while a sheet is applied; it is cleared
// before each case, so a failure lists only that look's messages.
QStringList warnings;

void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug and info output is dropped, so only warnings and worse fail the test.
    if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
}

}  // namespace

TEST(Style, BothLooksParseAndStyleTheirNamedWidgets) {
    korva::test::qt_app();
    struct Case {
        QString sheet;
        const char* label_name;
        int letter_spacing;
        int play_pixel_size;
    };
    // Each look pairs its sheet with the object name its brand label is keyed on, and with the
    // font values that sheet must give that label and the shared playLarge button.
    const Case cases[] = {{korva::ui::plain_style_sheet(), "brand", 2, 17},
                          {korva::ui::private_style_sheet(), "privateLogo", 4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label_name);
        QMainWindow window;
        auto* body = new QWidget(&window);
        auto* layout = new QVBoxLayout(body);
        auto* label = new QLabel("KORVA", body);
        label->setObjectName(c.label_name);
        auto* play = new QPushButton("ИГРАТЬ", body);
        play->setObjectName("playLarge");
        layout->addWidget(label);
        layout->addWidget(play);
        window.setCentralWidget(body);

        warnings.clear();
        // The handler is installed only around the polish and the grab and then restored, so only
        // this sheet's messages are caught.
        QtMessageHandler previous = qInstallMessageHandler(record);
        window.setStyleSheet(c.sheet);
        // Polishing each widget applies the sheet at once, and the grab paints the window, so
        // parse problems surface before the checks.
        window.ensurePolished();
        label->ensurePolished();
        play->ensurePolished();
        window.grab();
        qInstallMessageHandler(previous);

        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
        EXPECT_EQ(label->font().letterSpacing(), c.letter_spacing);
        EXPECT_EQ(label->font().letterSpacingType(), QFont::AbsoluteSpacing);
        EXPECT_EQ(play->font().pixelSize(), c.play_pixel_size);
    }
}
