// The application entry. The scoring mode is tried first; any
// other command line starts the application.
#pragma once

namespace tavomac {

// The whole entry: returns the process's exit status.
int applicationMain(int argc, char** argv);

} // namespace tavomac
