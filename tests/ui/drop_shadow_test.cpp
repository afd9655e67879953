// The shadow under the cards and the large play button: where it sits and what it paints.

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "ui/core/drop_shadow.h"
#include "ui/qt_app.h"

using korva::ui::DropShadow;
using korva::ui::shadow_picture;
using korva::ui::ShadowLook;

namespace {

// Blur 20, offset (0, 10), black at alpha 120. The geometry below confirms the first two: 53 − 20
// = 33 and 43 + 10 − 20 = 33.
const ShadowLook LOOK{20, {0, 10}, QColor(0, 0, 0, 120)};

// The shadow is the target's sibling, not its child, so it is found among the parent's children.
QPointer<DropShadow> shadow_of(QWidget* target) {
    for (QObject* sibling : target->parentWidget()->children())
        if (auto* shadow = qobject_cast<DropShadow*>(sibling)) return shadow;
    return nullptr;
}

}  // namespace

TEST(DropShadow, FollowsItsWidgetsPlaceSizeVisibilityAndParent) {
    korva::test::qt_app();
    QWidget first_parent, second_parent;
    first_parent.resize(600, 400);
    auto* button = new QPushButton;  // made without a parent, as cards are
    // The shadow is attached before the button has a parent, so it must follow the later
    // setParent.
    new DropShadow(button, LOOK, 16, 3);
    button->setParent(&first_parent);
    button->setGeometry(50, 40, 300, 200);
    first_parent.show();

    QPointer<DropShadow> shadow = shadow_of(button);
    ASSERT_TRUE(shadow);
    // Outline 294×194 at (53, 43), moved by the offset, widened by the blur on every side.
    EXPECT_EQ(shadow->geometry(), QRect(33, 33, 334, 234));
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The shadow comes before the button among its siblings, so it is painted underneath.
    EXPECT_LT(first_parent.children().indexOf(shadow), first_parent.children().indexOf(button));

    button->setGeometry(10, 10, 300, 260);
    // With the 3-pixel inset: x is 10 + 3 − 20 = −7 and y is 10 + 3 + 10 − 20 = 3. The height is
    // 254 + 40 = 294.
    EXPECT_EQ(shadow->geometry(), QRect(-7, 3, 334, 294));
    shadow->set_look({30, {0, 0}, QColor(37, 134, 255, 58)});
    // With a blur of 30 and no offset: 13 − 30 = −17, the width is 294 + 60 = 354, and the height
    // is 254 + 60 = 314.
    EXPECT_EQ(shadow->geometry(), QRect(-17, -17, 354, 314));

    button->hide();
    EXPECT_FALSE(shadow->isVisible());
    button->show();
    EXPECT_TRUE(shadow->isVisible());

    button->setParent(&second_parent);
    EXPECT_EQ(shadow->parentWidget(), &second_parent);
    delete button;
    EXPECT_FALSE(shadow->isVisible());
    // Deleting the button hides the shadow at once. The shadow object itself goes only when posted
    // deferred deletes run, and only then does the QPointer become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shadow.isNull());
}

TEST(DropShadow, PaintsASoftShadowBelowTheOutlineForLargeAndSmallWidgets) {
    korva::test::qt_app();
    // The card-sized outline stretches a shared picture; the button-sized one is drawn whole.
    for (QSize size : {QSize(300, 200), QSize(200, 40)}) {
        QWidget parent;
        parent.resize(600, 400);
        parent.setAutoFillBackground(true);
        parent.setPalette(QPalette(Qt::white));
        auto* target = new QWidget(&parent);
        target->setGeometry(100, 100, size.width(), size.height());
        new DropShadow(target, LOOK, 12);
        parent.show();
        const QImage frame = parent.grab().toImage();
        const int bottom = 100 + size.height();
        const int middle = 100 + size.width() / 2;
        EXPECT_LT(qGray(frame.pixel(middle, bottom + 4)), 200) << size.width();  // close below: dark
        EXPECT_LT(qGray(frame.pixel(middle, bottom + 4)), qGray(frame.pixel(middle, bottom + 20)))
            << size.width();                                                                   // fading with distance
        // There is no inset here, so the shadow ends 10 + 20 = 30 pixels below the outline; 40
        // pixels down is plain background.
        EXPECT_EQ(frame.pixel(middle, bottom + 40), QColor(Qt::white).rgb()) << size.width();  // beyond the blur
        EXPECT_EQ(frame.pixel(20, 20), QColor(Qt::white).rgb()) << size.width();
    }
}

TEST(DropShadow, PictureIsTheBlurredOutlineInTheLooksColour) {
    const QImage picture = shadow_picture({100, 60}, 10, LOOK);
    // The picture grows by twice the look's blur: 100 + 2·20 = 140 and 60 + 2·20 = 100.
    ASSERT_EQ(picture.size(), QSize(140, 100));
    const QColor middle = picture.pixelColor(70, 50);
    EXPECT_EQ(middle.alpha(), 120);
    EXPECT_EQ(middle.red(), 0);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(picture.pixel(70, 22)), qAlpha(picture.pixel(70, 10)));   // fades outwards
    // Columns 30 and 109 mirror each other in a picture 140 wide, since 139 − 30 = 109.
    EXPECT_EQ(qAlpha(picture.pixel(30, 50)), qAlpha(picture.pixel(109, 50)));  // symmetric
}
