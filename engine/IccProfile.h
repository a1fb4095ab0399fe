#pragma once
// ICC profiles for pictures whose file states its colours as numbers rather
// than with a profile (a HEIF 'nclx' box: primaries and transfer as ITU-T
// H.273 codes), so that a saved picture can carry its colours on.
#include <string>

namespace pairlume {

struct TChromaticity {
    double X = 0;
    double Y = 0;
};

struct TColourSpace {
    int Primaries = 2; // H.273 colour_primaries; 1 BT.709, 2 unspecified, 9 BT.2020, 12 Display P3 ...
    int Transfer = 2;  // H.273 transfer_characteristics; 13 sRGB, 1/6/14/15 BT.709's curve, 8 linear ...
    TChromaticity Red, Green, Blue, White;
};

// An ICC v4 display profile of the space (matrix and tone curves, D50
// connection space, Bradford adaptation from its white). Empty for the
// spaces a picture without profile is taken to be in anyway (BT.709 or
// unspecified primaries with an sRGB-like curve), and for curves that no
// such profile describes (PQ, HLG): the caller keeps no profile then.
std::string ProfileOfColourSpace(const TColourSpace& Space);

} // namespace pairlume
