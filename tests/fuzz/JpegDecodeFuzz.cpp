// libFuzzer target: any bytes through the JPEG reader and decoder, with the
// program's decoding settings, must end in a picture or an Exception.
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    using namespace pairlume;
    try {
        TJPEGImage Jpeg;
        Jpeg.LoadFromMemory(Data, Size);
        if (std::int64_t(Jpeg.Width()) * Jpeg.Height() > FuzzMaxPixels)
            return 0;
        TBitmap Picture;
        Jpeg.DecodeTo(Picture);
        Picture.SetPixelFormat(pf24bit);
    } catch (const Exception&) {
    }
    return 0;
}
