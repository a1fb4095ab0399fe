#include "platform/PictureSize.h"

#include "platform/Exception.h"

namespace pairlume {

void CheckPictureSize(std::int64_t Width, std::int64_t Height)
{
    // Both factors come from 16- or 32-bit header fields, so the product fits.
    if (Width > 0 && Height > 0 && Width * Height > MaxPicturePixels)
        throw Exception(Format("画像が大きすぎます (%lld×%lld ピクセル)。読み込める画像は %lld ピクセルまでです",
                               static_cast<long long>(Width), static_cast<long long>(Height),
                               static_cast<long long>(MaxPicturePixels)));
}

} // namespace pairlume
