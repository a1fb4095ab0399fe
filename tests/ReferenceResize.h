#pragma once
// The resampling steps written out literally, pixel by pixel, with no table
// and no thread: what the real resampler must match byte for byte.
#include <memory>

#include "platform/Bitmap.h"

namespace pairlume::reference {

std::unique_ptr<TBitmap> Integral(const TBitmap& Source, int NewWidth, int NewHeight);
std::unique_ptr<TBitmap> Nearest(const TBitmap& Source, int NewWidth, int NewHeight);
std::unique_ptr<TBitmap> Bilinear(const TBitmap& Source, int NewWidth, int NewHeight);

} // namespace pairlume::reference
