#include "ui/ProgramMain.h"

// main loads this module only when it shows the window, so that a command
// starts without Qt.
extern "C" __attribute__((visibility("default"))) int pairlume_run_window(int* Argc, char** Argv)
{
    return pairlume::RunWindow(*Argc, Argv);
}
