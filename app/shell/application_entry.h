// The application entry, which the application module's one exported entry
// runs (the program loads the module for any command line but its
// command-line modes). The scoring mode is tried first; any other command
// line starts the application.
#pragma once

namespace tavomac {

// The whole entry: returns the process's exit status.
int applicationMain(int argc, char** argv);

} // namespace tavomac
