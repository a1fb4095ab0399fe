#pragma once
// Resampling a bitmap to a new width and height by one of four methods.
#include <memory>

#include "platform/Bitmap.h"

namespace pairlume {

enum TResizeMethod { rmStretchDraw = 0, rmNearestNeighbor = 1, rmBilinear = 2, rmIntegral = 3 };

// A new bitmap holding Source resampled to NewWidth x NewHeight, or null for an
// unknown method or a failed stretch-draw. An unchanged size gives a copy for
// every method. Errors of methods 1 to 3 are passed on.
std::unique_ptr<TBitmap> ResizeBitmap(const TBitmap& Source, int NewWidth, int NewHeight, TResizeMethod Method,
                                      bool ReportProgress);

std::unique_ptr<TBitmap> ResizeStretchDraw(const TBitmap& Source, int NewWidth, int NewHeight);
std::unique_ptr<TBitmap> ResizeNearestNeighbor(const TBitmap& Source, int NewWidth, int NewHeight,
                                               bool ReportProgress);
std::unique_ptr<TBitmap> ResizeBilinear(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress);
std::unique_ptr<TBitmap> ResizeIntegral(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress);
// ResizeIntegral with the choice of its inner steps: Vector true takes the
// double-precision vector lanes wherever they give the same floats (on a
// machine with AVX2), false only the extended-precision steps. The bytes are
// the same either way; ResizeIntegral takes the vector lanes.
std::unique_ptr<TBitmap> ResizeIntegralWith(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress,
                                            bool Vector);

} // namespace pairlume
