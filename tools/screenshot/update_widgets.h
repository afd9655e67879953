#pragma once
// Renders the launcher's own update on screen, the start-up splash and the update dialog in
// its states, to PNG files so a person can check their looks.

#include <QString>

namespace korva::tools {

// Writes "update-<state>.png" into `folder`; answers the number of files that could not be written.
int render_update_widgets(const QString& folder);

}  // namespace korva::tools
