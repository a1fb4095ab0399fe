#pragma once
// The vertical white caption in the gap of the composite.
#include <string>

#include "platform/Bitmap.h"

namespace pairlume {

// Draws Text as one column centred on CenterX and on Height, in the family
// FontName at an em size of EmSize pixels. Draws nothing for an empty text or
// a font that cannot be had; never raises.
void DrawCaption(TCanvas& Canvas, int CenterX, int Height, const std::string& Text, const std::string& FontName,
                 int EmSize);

} // namespace pairlume
