/*
 * Halves one small bitmap and returns the outcome as exit code.
 */
#include "engine/Resample.h"
#include "platform/Bitmap.h"

int main()
{
    pairlume::TBitmap B;
    B.SetPixelFormat(pairlume::pf24bit);
    B.SetSize(4, 4);
    auto R = pairlume::ResizeBitmap(B, 2, 2, pairlume::rmIntegral, false);
    // Null also gives 1.
    return R && R->Width() == 2 ? 0 : 1;
}
