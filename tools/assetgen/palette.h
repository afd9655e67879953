#pragma once
// The launcher's colours, shared by every picture so the set reads as one family.

#include <QColor>

namespace korva::assetgen::palette {

inline const QColor NAVY_DEEP{0x06, 0x11, 0x1d};
inline const QColor NAVY{0x0b, 0x17, 0x26};
inline const QColor NAVY_RAISED{0x12, 0x24, 0x3a};
inline const QColor ACCENT{0x4a, 0xa8, 0xff};
inline const QColor ACCENT_PALE{0xa9, 0xd6, 0xff};
inline const QColor AMBER{0xff, 0xb3, 0x47};
inline const QColor AMBER_DEEP{0xe0, 0x7a, 0x1f};
inline const QColor GLYPH{0xee, 0xf4, 0xfb};

// One accent per world.
inline const QColor RIVETHOLM{0x6f, 0xa3, 0xd0};
inline const QColor STONEMER{0xe3, 0xb7, 0x7a};
inline const QColor MOSSGLEN{0x7c, 0xc8, 0x6b};
inline const QColor DUSKMOORE{0x9b, 0x6c, 0xd8};
inline const QColor CINDERAX{0xff, 0x5e, 0x2b};

// `color` with its alpha replaced; keeps call sites that fade a palette colour short.
inline QColor alpha(QColor color, double a) {
    color.setAlphaF(static_cast<float>(a));
    return color;
}

// Linear mix of two colours, t = 0 gives `a`.
inline QColor mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

}  // namespace korva::assetgen::palette
