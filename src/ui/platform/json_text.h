#pragma once
// Values from the configuration and from the control plane shown as text.

#include <QString>

#include <string_view>

#include "core/json.h"

namespace korva::ui::platform {

// The member `key` of `object` as text (strings as they are, numbers and booleans in their JSON
// spelling), or `fallback` when it is absent, null or empty, or `object` is not an object.
QString json_text_or(const core::Json& object, std::string_view key, const QString& fallback);

}  // namespace korva::ui::platform
