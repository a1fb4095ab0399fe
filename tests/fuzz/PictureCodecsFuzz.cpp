// libFuzzer target: any bytes through the PNG, TIFF and WebP readers must
// end in a picture or an Exception. Each reader refuses another format's
// signature at once, so one corpus serves all three.
#include <cstdint>

#include "engine/PictureCodecs.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    using namespace pairlume;
    for (const auto Decode : {DecodePng, DecodeTiff, DecodeWebp}) {
        try {
            TBitmap Picture;
            TPictureMetadata Metadata;
            Decode(Data, Size, Picture, &Metadata, FuzzMaxPixels);
            Picture.SetPixelFormat(pf24bit);
        } catch (const Exception&) {
        }
    }
    return 0;
}
