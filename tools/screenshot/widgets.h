#pragma once
// Renders the platform window's rail, title bar, status bar and world background, in their
// states, to PNG files so a person can check their looks.

#include <QString>

namespace korva::tools {

// Writes "widgets-<state>-<width>x<height>.png" into `folder` for every state and window size.
// Answers the number of files that could not be written.
int render_platform_widgets(const QString& folder);

}  // namespace korva::tools
