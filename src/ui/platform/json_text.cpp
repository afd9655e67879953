/*
 * Looks up one member, renders it in the shared JSON text form, and returns the fallback when the
 * member is missing, null, or renders as empty text.
 */
#include "ui/platform/json_text.h"

#include "ui/core/qt_text.h"

namespace korva::ui::platform {

QString json_text_or(const core::Json& object, std::string_view key, const QString& fallback) {
    const core::Json* value = core::member(object, key);
    if (!value || value->is_null()) return fallback;
    const QString text = qs(core::text_form(*value));
    return text.isEmpty() ? fallback : text;
}

}  // namespace korva::ui::platform
