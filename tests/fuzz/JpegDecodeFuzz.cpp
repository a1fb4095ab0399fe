// libFuzzer target: any bytes through the JPEG reader and decoder, with the
// program's decoding settings, must end in a picture or an Exception; so must
// the reading of an MPO index over them (the types of its entries choose the
// views), the decoding of each view it gives, and the Exif orientation of
// each image with its turn; the metadata a saved picture would carry is
// read from each image and made again without an exception.
#include <cstdint>

#include "engine/ExifOrientation.h"
#include "engine/MpoFile.h"
#include "engine/SavedMetadata.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "tests/fuzz/FuzzLimits.h"

namespace {

using namespace pairlume;

void DecodeUpright(const std::uint8_t* Data, std::size_t Size)
{
    const int Orientation = ReadExifOrientation(Data, Size);
    MetadataSegments({ReadJpegMetadata(Data, Size), false}, 640, 480, {true, true});
    try {
        TJPEGImage Jpeg;
        Jpeg.LoadFromMemory(Data, Size);
        if (std::int64_t(Jpeg.Width()) * Jpeg.Height() > FuzzMaxPixels)
            return;
        TBitmap Picture;
        Jpeg.DecodeTo(Picture);
        ApplyExifOrientation(Picture, Orientation);
        Picture.SetPixelFormat(pf24bit);
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    DecodeUpright(Data, Size);
    try {
        const auto Images = ReadMpoImages(Data, Size);
        if (Images.size() > 1)
            for (const TMpoImage& View : Images)
                DecodeUpright(Data + View.Offset, View.Size);
    } catch (const Exception&) {
    }
    return 0;
}
