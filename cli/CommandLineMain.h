#pragma once

#include <optional>

namespace pairlume {

// Everything the program does without a window: it prepares the process,
// then runs a command that only makes files or prints (--compose, --batch,
// --measure-alignment, --help, --version, a mistyped option) and gives its
// exit status, or nothing when the window is wanted.
std::optional<int> RunWithoutWindow(int& Argc, char** Argv);

} // namespace pairlume
