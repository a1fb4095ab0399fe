#pragma once
// The window's start-up and run, once main (app/main.cpp) has found no
// command to answer and has loaded the window's module: the application
// object and its title, the first-start question, the main window, the
// handling of the desktop's requests to end the session, and the event loop.

namespace pairlume {

int RunWindow(int& Argc, char** Argv);

} // namespace pairlume
