#pragma once
// duplora --measure-alignment LEFT RIGHT (or STEREO.mpo / STEREO.jps, whose
// two views are the pair): measures how the right picture must be corrected
// to match the left and prints it as one JSON line,
//     {"vertical_px": 12.34, "rotation_deg": -0.4012, "scale": 1.00312, "residual_px": 0.12, "matches": 345}
// (the fields of TStereoAlignment). Runs without a display. Exit status 0
// when measured, 1 when a picture cannot be read, 2 on a wrong command line,
// 3 when the pictures cannot be aligned.
#include <optional>

namespace pairlume {

// Nothing (the program goes on as usual) unless the first argument is
// --measure-alignment; then the command's exit status.
std::optional<int> RunMeasureAlignmentCommand(int Argc, char** Argv);

} // namespace pairlume
