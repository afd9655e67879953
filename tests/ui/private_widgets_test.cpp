// The private presentation's widgets: its title bar, the account popup and the painted buttons.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <vector>

#include "ui/core/icons.h"
#include "ui/core/private_widgets.h"
#include "ui/qt_app.h"

using namespace korva::ui;

namespace {

// Collects the texts of menu rows visible relative to the popup, in findChildren order.
// isVisibleTo works while the popup itself is hidden, and the expected vectors rely on that order.
std::vector<QString> visible_rows(const ProfilePopup& popup) {
    std::vector<QString> rows;
    for (ProfileMenuItem* row : popup.findChildren<ProfileMenuItem*>())
        if (row->isVisibleTo(&popup)) rows.push_back(row->text());
    return rows;
}

// Returns the first row with exactly this text, or null; callers dereference the result without
// checking.
ProfileMenuItem* row_named(const ProfilePopup& popup, const QString& text) {
    for (ProfileMenuItem* row : popup.findChildren<ProfileMenuItem*>())
        if (row->text() == text) return row;
    return nullptr;
}

}  // namespace

TEST(PrivateTitleBar, HasTheAccountButtonAndTextControls) {
    // The application must exist before any widget is built, so each test calls this first.
    korva::test::qt_app();
    QWidget window;
    PrivateTitleBar bar(&window);
    EXPECT_EQ(bar.objectName(), "privateTitlebar");
    // profile_button() hands back a base pointer; qobject_cast confirms it is the painted account
    // button.
    auto* profile = qobject_cast<ProfileTopButton*>(bar.profile_button());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->text(), "Войти");
    EXPECT_EQ(profile->objectName(), "profileButton");
    EXPECT_EQ(bar.maximize_button()->text(), "□");
    EXPECT_EQ(bar.maximize_button()->toolTip(), "Развернуть");

    // The counters show that each click emits its own signal exactly once.
    int profiles = 0, toggles = 0;
    QObject::connect(&bar, &WindowTitleBar::profile_requested, [&] { ++profiles; });
    QObject::connect(&bar, &WindowTitleBar::maximize_toggle_requested, [&] { ++toggles; });
    profile->click();
    bar.maximize_button()->click();
    EXPECT_EQ(profiles, 1);
    EXPECT_EQ(toggles, 1);
}

TEST(ProfilePopup, OffersSignInOrTheAccountRowsAndClosesBeforeEachAction) {
    korva::test::qt_app();
    QWidget window;
    ProfilePopup popup(&window);
    EXPECT_EQ(popup.width(), 440);
    EXPECT_EQ(popup.title_label()->text(), "Войдите в KORVA");
    EXPECT_EQ(popup.email_label()->text(), "Войдите в аккаунт KORVA");
    // Signed out, the popup shows only the sign-in row above the three rows common to both states.
    EXPECT_EQ(visible_rows(popup),
              (std::vector<QString>{"Войти в аккаунт KORVA", "Настройки", "Проверить файлы сборки", "Папка игры"}));

    QPixmap face(28, 28);
    face.fill(Qt::red);
    popup.set_account("Steve", "steve@example.org", QIcon(face));
    EXPECT_TRUE(popup.signed_in());
    EXPECT_EQ(popup.title_label()->text(), "Профиль: Steve");
    EXPECT_EQ(popup.email_label()->text(), "steve@example.org");
    // Samples a pixel inside the 28 by 28 red face, so the avatar must show the icon that was
    // passed in.
    EXPECT_EQ(popup.avatar_label()->pixmap().toImage().pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(visible_rows(popup), (std::vector<QString>{"Открыть профиль", "Выйти из аккаунта", "Настройки",
                                                         "Проверить файлы сборки", "Папка игры"}));
    EXPECT_TRUE(row_named(popup, "Открыть профиль")->prominent());

    // Pairs each row's text with a pointer to the signal its click must emit.
    struct Case {
        const char* row;
        void (ProfilePopup::*signal)();
    };
    const Case cases[] = {
        {"Открыть профиль", &ProfilePopup::open_profile},  {"Выйти из аккаунта", &ProfilePopup::sign_out},
        {"Войти в аккаунт KORVA", &ProfilePopup::sign_in}, {"Настройки", &ProfilePopup::settings},
        {"Проверить файлы сборки", &ProfilePopup::repair}, {"Папка игры", &ProfilePopup::open_folder}};
    // The popup is shown again each round because a click hides it. The lambda records visibility
    // at the moment of emission, so the popup must already be hidden when the signal fires.
    for (const Case& c : cases) {
        popup.show();
        int fired = 0;
        bool visible_when_fired = true;
        auto connection = QObject::connect(&popup, c.signal, [&] {
            ++fired;
            visible_when_fired = popup.isVisible();
        });
        row_named(popup, c.row)->click();
        // Disconnecting matters: `fired` and `visible_when_fired` go out of scope at the end of
        // this iteration, and a later click must not reach them.
        QObject::disconnect(connection);
        EXPECT_EQ(fired, 1) << c.row;
        EXPECT_FALSE(visible_when_fired) << c.row;
    }
}

TEST(PrivateWidgets, PaintTheirStates) {
    korva::test::qt_app();
    // How much bluer than red the button is near its left edge, inside the rounded frame and
    // left of the icon: the painted fills are blue, the bare window grey.
    auto blueness = [](QWidget& widget) {
        // x = 8 at mid height lies inside the rounded frame but left of the icon, where only the
        // fill is painted.
        QColor colour = widget.grab().toImage().pixelColor(8, widget.height() / 2);
        return colour.blue() - colour.red();
    };
    // The third argument marks the active entry; only that one is painted with the blue gradient.
    NavButton active("Главная", korva_nav_icon(0), true);
    NavButton idle("Миры", korva_nav_icon(1), false);
    active.resize(210, 48);
    idle.resize(210, 48);
    EXPECT_EQ(active.height(), 48);
    EXPECT_GT(blueness(active), 30);  // the active entry carries its gradient
    EXPECT_LT(blueness(idle), 10);

    ProfileMenuItem prominent("Открыть профиль", korva_nav_icon(5), true);
    ProfileMenuItem plain("Папка игры", korva_button_icon(1), false);
    prominent.resize(400, 52);
    plain.resize(400, 52);
    EXPECT_GT(blueness(prominent), 30);
    EXPECT_LT(blueness(plain), 10);
    // Plain rows take no keyboard focus.
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);

    QPixmap picture(64, 32);
    picture.fill(Qt::white);
    // The 64 by 32 picture is drawn over 200 by 200; the centre pixel must be darkened, but not to
    // black.
    PrivateBackground background(picture);
    background.resize(200, 200);
    QColor veiled = background.grab().toImage().pixelColor(100, 100);
    EXPECT_LT(veiled.lightness(), 100);  // the white picture sits under the dark veil
    EXPECT_GT(veiled.lightness(), 20);   // and still shows through it

    ProfileTopButton account("Steve");
    // The account button keeps a fixed 200 by 48 size without any resize.
    EXPECT_EQ(account.size(), QSize(200, 48));
    EXPECT_FALSE(account.grab().isNull());
}

TEST(FittedLabel, ShrinksItsTextOnlyWhenTheFontWouldNotFit) {
    korva::test::qt_app();
    QFont large;
    large.setPixelSize(31);
    large.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    // At 120 pixels the 31-pixel spaced text is expected not to fit; at 600 it is. Either way, the
    // fitted font must fit the width.
    for (int width : {120, 600}) {
        FittedLabel logo("◇  KORVA");
        logo.setFont(large);
        logo.resize(width, 50);
        const QFont fitted = logo.fitted_font();
        const bool fits = QFontMetricsF(large).horizontalAdvance(logo.text()) <= width;
        // The font keeps its 31-pixel size exactly when the unshrunk text fits, so it shrinks only
        // when needed.
        EXPECT_EQ(fitted.pixelSize() == 31, fits) << width;
        EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(logo.text()), width) << width;
        // A minimum width of 0 lets layouts squeeze the label below its text width, leaving the
        // shrinking to the fitted font.
        EXPECT_EQ(logo.minimumSizeHint().width(), 0);
        EXPECT_FALSE(logo.grab().isNull());
    }
}
