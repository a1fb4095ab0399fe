#pragma once
// The commands that make stereo pictures without the window, "--compose" and
// "--batch" (their words are in cli/BatchOptions.h). They run before any
// application object exists, so they need no display, and they make their
// files with the window's own composer and encoder settings: the same pair
// and settings give the bytes the window's Save As writes.
#include <optional>

namespace pairlume {

// Nothing unless Argv[1] is "--compose" or "--batch"; otherwise runs the
// command and gives the exit status: 0 when nothing failed, 1 when a pair
// failed, 2 for a command line or folders that cannot be used (nothing is
// made then), 130 when Ctrl+C stopped a batch before its end.
std::optional<int> RunBatchCommand(int Argc, char** Argv);

} // namespace pairlume
