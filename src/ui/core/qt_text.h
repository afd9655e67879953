#pragma once
// The launcher's own strings are UTF-8; this is how they become Qt text.

#include <QString>

#include <string_view>

namespace korva::ui {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace korva::ui
