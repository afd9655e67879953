#pragma once
// The platform window's one style sheet. Every look of the window and its pages hangs on widget
// kinds, object names and dynamic properties; code that changes a look sets a property and
// re-polishes (see style_property.h) instead of painting.

#include <QString>

namespace korva::ui::platform {

QString platform_style_sheet();

}  // namespace korva::ui::platform
