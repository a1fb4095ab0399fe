// libFuzzer target: any bytes through the HEIF reader must end in a picture
// or an Exception: the walk to the stereo group, the check of every coded
// size, each picture a side may ask for, and both views decoded at once.
// The coverage feedback comes from the walk and the checks (libheif and its
// decoder are not instrumented), but they run on every input.
#include <cstdint>

#include "engine/HeicFile.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    using namespace pairlume;
    bool Stereo = false;
    try {
        Stereo = FindHeicStereoGroup(Data, Size).has_value();
        CheckHeicCodedSizes(Data, Size, FuzzMaxPixels);
    } catch (const Exception&) {
        return 0;
    }
    TPictureMetadata Metadata;
    for (const THeicPicture Which : {THeicPicture::Primary, THeicPicture::LeftView, THeicPicture::RightView}) {
        try {
            TBitmap Picture;
            DecodeHeicPicture(Data, Size, Which, Picture, &Metadata, FuzzMaxPixels);
        } catch (const Exception&) {
        }
        // Without a group every side is the primary image.
        if (!Stereo)
            break;
    }
    if (Stereo) {
        try {
            TBitmap Left, Right;
            TPictureMetadata LeftMetadata, RightMetadata;
            DecodeHeicPair(Data, Size, Left, Right, &LeftMetadata, &RightMetadata, FuzzMaxPixels);
        } catch (const Exception&) {
        }
    }
    return 0;
}
