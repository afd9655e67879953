#pragma once
// Icons of the media controls and the rail's downloads, drawn with painter paths. The sound symbols have no glyph in
// the fonts a Linux machine may have (they would show as empty boxes), so they are never text.

#include <QColor>
#include <QIcon>

namespace korva::ui::platform {

// A loudspeaker with sound waves, or crossed out when `muted`.
QIcon sound_icon(bool muted, const QColor& colour = Qt::white, int size = 20);

// A line-drawn arrow down into a tray, in the outline style of the rail's packaged icons.
QIcon download_icon(const QColor& colour, int size = 24);

}  // namespace korva::ui::platform
