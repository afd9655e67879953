#pragma once
// The scrolling body of a platform page: content that fills the width up to a maximum and stays
// centred beyond it, starting at the top, with no horizontal scroll bar.

class QScrollArea;
class QWidget;

namespace korva::ui::platform {

// Makes `scroll` resize its content, hides its horizontal bar and its frame, and gives it a body
// whose returned content widget is at most `max_width` wide, centred.
QWidget* centred_content(QScrollArea* scroll, int max_width);

}  // namespace korva::ui::platform
