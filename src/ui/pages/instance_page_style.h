#pragma once
// The instances page's own style sheet, by object name.

#include <QString>

namespace korva::ui::pages {

QString instance_page_style();

}  // namespace korva::ui::pages
