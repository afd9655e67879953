/*
 * Lists every picture to generate as a file name, a pixel size and a function that renders an
 * image of that size. The emblem, backdrop and world art come first with their own renderers. Nine
 * action glyphs and six navigation glyphs follow, each rendered by a lambda that captures its
 * source name by value and passes it to render_glyph.
 */
#include "pictures.h"

namespace korva::assetgen {

std::vector<Picture> all_pictures() {
    const QSize icon(256, 256), glyph(64, 64), art(1280, 720);
    std::vector<Picture> pictures = {
        {"icon.png", icon, render_emblem},
        {"korva-private-background.png", QSize(1600, 1000), render_background},
        {"korva-hero.png", art, render_hero},
        {"rivetholm-world-art.png", art, render_rivetholm},
        {"stonemer-world-art.png", art, render_stonemer},
        {"mossglen-world-art.png", art, render_mossglen},
        {"duskmoore-world-art.png", art, render_duskmoore},
        {"cinderax-world-art.png", art, render_cinderax},
    };
    // The action glyphs are addressed by number; several serve more than one button.
    const char* actions[] = {"busy", "window", "refresh", "sign-out", "play", "download", "close", "bar", "verify"};
    // The file is numbered by index, not named: i = 4 writes korva-action-4.png from the source
    // action-play.
    for (int i = 0; i < 9; ++i) {
        const QString source = QStringLiteral("action-%1").arg(actions[i]);
        pictures.push_back({QStringLiteral("korva-action-%1.png").arg(i), glyph,
                            [source](QSize size) { return render_glyph(source, size); }});
    }
    for (const char* page : {"home", "worlds", "news", "mods", "settings", "profile"}) {
        const QString source = QStringLiteral("nav-%1").arg(page);
        pictures.push_back({QStringLiteral("korva-%1.png").arg(source), glyph,
                            [source](QSize size) { return render_glyph(source, size); }});
    }
    return pictures;
}

}  // namespace korva::assetgen
