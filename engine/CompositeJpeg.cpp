#include "engine/CompositeJpeg.h"

#include <charconv>

#include "platform/Messages.h"

namespace pairlume {

void EncodeComposite(TJPEGImage& Jpeg, const TBitmap& Composite, std::uint8_t Quality, TViewLayout Layout,
                     const TSourceMetadata& LeftMetadata, const TMetadataSettings& Settings)
{
    Jpeg.SetProgressiveEncoding(true);
    Jpeg.SetCompressionQuality(Quality);
    Jpeg.SetFullColourResolution(KeepsFullColourResolution(Layout));
    // Straight from the composite's rows: no copy of the picture is made.
    Jpeg.CompressFrom(Composite);
    // Added to the encoder's bytes, which stay as they are around them.
    Jpeg.InsertSegments(MetadataSegments(LeftMetadata, Composite.Width(), Composite.Height(), Settings));
}

std::string FormatFileSize(std::int32_t Size)
{
    const std::int32_t Q = Size / 1024;
    const std::int32_t R = Size % 1024;
    if (Q == 0)
        return MessageText(Msg(TMsg::FileSizeBytes, R));
    // The leftover is shown in thousandths of the kilobyte on purpose, so
    // that the digits read as the byte count; 15 significant digits in the
    // general format, with "." whatever the locale.
    const double Value = double(Q) + double(R) / 1000.0;
    char Text[64];
    const auto Result = std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::general, 15);
    return MessageText(Msg(TMsg::FileSizeKilobytes, std::string(Text, Result.ptr)));
}

} // namespace pairlume
