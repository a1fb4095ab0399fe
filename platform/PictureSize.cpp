#include "platform/PictureSize.h"

#include "platform/Exception.h"

namespace pairlume {

void CheckPictureSize(std::int64_t Width, std::int64_t Height, std::int64_t MaxPixels)
{
    // Both factors come from 16- or 32-bit header fields, so the product fits.
    if (Width > 0 && Height > 0 && Width * Height > MaxPixels)
        throw Exception(Msg(TMsg::PictureTooLargeToRead, static_cast<long long>(Width),
                            static_cast<long long>(Height), static_cast<long long>(MaxPixels)));
}

void CheckMadePictureSize(std::int64_t Width, std::int64_t Height)
{
    // The product is taken only once both sides are known to be small.
    if (Width > MaxJpegDimension || Height > MaxJpegDimension ||
        (Width > 0 && Height > 0 && Width * Height > MaxPicturePixels))
        throw Exception(Msg(TMsg::PictureTooLargeToMake, static_cast<long long>(Width),
                            static_cast<long long>(Height), static_cast<long long>(MaxJpegDimension),
                            static_cast<long long>(MaxPicturePixels)));
}

} // namespace pairlume
