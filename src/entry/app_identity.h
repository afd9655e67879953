#pragma once
// The application's identity, the same through both ways in.

namespace korva::entry {

// On Windows, the process's application user-model id; nothing elsewhere. Before any window.
void set_windows_app_id();

// The application name, display name and window icon; with `desktop_file` also the desktop file
// name. After the application object exists.
void set_application_identity(bool desktop_file);

}  // namespace korva::entry
