/*
 * Supplies the platform window's Presentation: the shared style sheet, the play button's texts
 * picked by PlayLabel, and the maximise control's glyph and tooltip. build is empty because the
 * window creates its own widgets.
 */
#include "ui/platform/platform_look.h"

#include <QPushButton>

#include "ui/platform/platform_style.h"

namespace korva::ui::platform {

namespace {

class PlatformLook final : public Presentation {
public:
    void build(Launcher&) override {}
    QString style_sheet() const override { return platform_style_sheet(); }

    void show_play_label(QPushButton& button, PlayLabel label) const override {
        // Indexed by the integer value of PlayLabel, so the entries must stay in the enum's order,
        // one for each value.
        static constexpr const char* TEXTS[] = {
            "ИГРАТЬ", "ДОСТУП ЗАКРЫТ", "В РАЗРАБОТКЕ", "ПОДГОТОВКА…", "ИГРА ЗАПУЩЕНА · ОСТАНОВИТЬ", "ОСТАНОВКА…"};
        button.setText(TEXTS[static_cast<int>(label)]);
    }

    void show_maximized(QPushButton& button, bool maximized) const override {
        button.setText(maximized ? "❐" : "□");
        button.setToolTip(maximized ? "Восстановить" : "Развернуть");
    }
};

}  // namespace

std::unique_ptr<Presentation> platform_look() {
    return std::make_unique<PlatformLook>();
}

}  // namespace korva::ui::platform
