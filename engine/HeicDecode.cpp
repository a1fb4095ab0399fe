/*
 * Hands each HEIC request on, arguments unchanged, to the object HeifModule() returns, so that
 * callers need only the plain functions.
 */
#include "engine/HeicFile.h"
#include "engine/LoadedModules.h"

namespace pairlume {

void DecodeHeicPicture(const std::uint8_t* Bytes, std::size_t Size, THeicPicture Which, TBitmap& Bitmap,
                       TPictureMetadata* Metadata, std::int64_t MaxPixels)
{
    HeifModule().DecodePicture(Bytes, Size, Which, Bitmap, Metadata, MaxPixels);
}

void DecodeHeicPair(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Left, TBitmap& Right,
                    TPictureMetadata* LeftMetadata, TPictureMetadata* RightMetadata, std::int64_t MaxPixels)
{
    // Left comes before right for pictures and metadata alike; the types match, so exchanged
    // arguments would still compile.
    HeifModule().DecodePair(Bytes, Size, Left, Right, LeftMetadata, RightMetadata, MaxPixels);
}

std::vector<TStatedPicture> StatedHeicPictures(const std::uint8_t* Bytes, std::size_t Size, bool Pair)
{
    return HeifModule().StatedPictures(Bytes, Size, Pair);
}

} // namespace pairlume
