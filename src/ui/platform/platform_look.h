#pragma once
// The platform window's answers to the core flow's look questions: the play button's texts in
// the platform's words and the maximise control. The window builds its widgets itself.

#include <memory>

#include "ui/core/presentation.h"

namespace korva::ui::platform {

std::unique_ptr<Presentation> platform_look();

}  // namespace korva::ui::platform
