#pragma once
// The program's start-up and run, everything main does: the commands without
// a window, then the application object and its title, the first-start
// question, the main window, the handling of the desktop's requests to end
// the session, and the event loop.

namespace pairlume {

int ProgramMain(int& Argc, char** Argv);

// The window's half of it, once no command has answered.
int RunWindow(int& Argc, char** Argv);

} // namespace pairlume
