// libFuzzer target: any bytes through the bitmap-file reader must end in a
// picture or an Exception.
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    using namespace pairlume;
    if (!BmpSmallEnoughToFuzz(Data, Size))
        return 0;
    TBitmap Picture;
    try {
        Picture.LoadFromMemory(Data, Size);
        // The caller converts every picture; palette indices and bit fields
        // meet the conversion here.
        Picture.SetPixelFormat(pf24bit);
    } catch (const Exception&) {
    }
    return 0;
}
