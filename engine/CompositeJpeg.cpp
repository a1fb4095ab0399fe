#include "engine/CompositeJpeg.h"

namespace pairlume {

std::uint8_t JpegQualityOfPosition(int Position)
{
    return std::uint8_t(100 - 10 * Position);
}

void EncodeComposite(TJPEGImage& Jpeg, const TBitmap& Composite, std::uint8_t Quality)
{
    Jpeg.SetProgressiveEncoding(true);
    Jpeg.SetCompressionQuality(Quality);
    // Straight from the composite's rows: no copy of the picture is made.
    Jpeg.CompressFrom(Composite);
}

} // namespace pairlume
