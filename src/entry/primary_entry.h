#pragma once

namespace korva::entry {

// The shipped executable's start. Fixes the environment, migrates the configuration, sets the
// application identity, opens the main window and runs the event loop (or, with --smoke-test,
// shows the window once and ends with 0). Start-up failures end with 1 and their message.
int primary_main(int argc, char** argv);

}  // namespace korva::entry
