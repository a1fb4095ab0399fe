// WebP pictures through libwebp, decoded straight into the bitmap's rows;
// the ICC and Exif chunks through its demuxer.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/ExifOrientation.h"
#include "engine/PictureCodecs.h"
#include "platform/Exception.h"

namespace pairlume {

namespace {

struct TDemuxFree {
    void operator()(WebPDemuxer* D) const { WebPDemuxDelete(D); }
};

// The chunk's bytes, or nothing.
std::string Chunk(WebPDemuxer* Demux, const char* FourCC)
{
    WebPChunkIterator It;
    if (!WebPDemuxGetChunk(Demux, FourCC, 1, &It))
        return {};
    std::string Bytes(reinterpret_cast<const char*>(It.chunk.bytes), It.chunk.size);
    WebPDemuxReleaseChunkIterator(&It);
    return Bytes;
}

} // namespace

void DecodeWebp(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Bitmap, TPictureMetadata* Metadata,
                std::int64_t MaxPixels)
{
    if (Size < 12 || std::string_view(reinterpret_cast<const char*>(Bytes), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(Bytes) + 8, 4) != "WEBP")
        throw Exception(TMsg::WebpNotWebp);
    WebPBitstreamFeatures Features;
    if (WebPGetFeatures(Bytes, Size, &Features) != VP8_STATUS_OK)
        throw Exception(TMsg::WebpBroken);
    if (Features.has_animation)
        throw Exception(TMsg::WebpAnimated);
    CheckPictureSize(Features.width, Features.height, MaxPixels);
    WebPDecoderConfig Config;
    if (!WebPInitDecoderConfig(&Config))
        throw Exception(TMsg::WebpCannotRead);
    TBitmap Picture;
    // With transparency, the colours multiplied by their opacity (over
    // black) and the opacity as a fourth byte, which the 24-bit form drops.
    Picture.Reshape(Features.has_alpha ? pf32bit : pf24bit, Features.width, Features.height);
    Config.output.colorspace = Features.has_alpha ? MODE_bgrA : MODE_BGR;
    Config.output.is_external_memory = 1;
    Config.output.u.RGBA.rgba = Picture.ScanLine(0);
    Config.output.u.RGBA.stride = int(Picture.RowBytes());
    Config.output.u.RGBA.size = std::size_t(Picture.RowBytes()) * std::size_t(Features.height);
    const VP8StatusCode Decoded = WebPDecode(Bytes, Size, &Config);
    WebPFreeDecBuffer(&Config.output);
    if (Decoded == VP8_STATUS_OUT_OF_MEMORY)
        throw EOutOfMemory();
    if (Decoded != VP8_STATUS_OK)
        throw Exception(TMsg::WebpBroken);
    Picture.SetPixelFormat(pf24bit);
    TPictureMetadata Found;
    WebPData Data{Bytes, Size};
    if (const std::unique_ptr<WebPDemuxer, TDemuxFree> Demux(WebPDemux(&Data)); Demux) {
        Found.Icc = Chunk(Demux.get(), "ICCP");
        Found.Exif = Chunk(Demux.get(), "EXIF");
        // Some writers keep a JPEG's "Exif\0\0" in front of the block.
        if (Found.Exif.compare(0, 6, std::string("Exif\0\0", 6)) == 0)
            Found.Exif.erase(0, 6);
    }
    ApplyExifOrientation(Picture, ExifBlockOrientation(reinterpret_cast<const std::uint8_t*>(Found.Exif.data()),
                                                       Found.Exif.size()));
    Bitmap.SwapPicture(Picture);
    if (Metadata)
        *Metadata = std::move(Found);
}

std::optional<TStatedPicture> StatedWebpPicture(const std::uint8_t* Bytes, std::size_t Size)
{
    WebPBitstreamFeatures Features;
    if (WebPGetFeatures(Bytes, Size, &Features) != VP8_STATUS_OK)
        return std::nullopt;
    TStatedPicture P;
    P.Width = Features.width;
    P.Height = Features.height;
    // Up to four bytes a pixel for the decoded colours and opacity, and as
    // many for a lossless picture's own whole-picture buffer.
    P.Extra = std::uint64_t(P.Width) * std::uint64_t(P.Height) * 8;
    return P;
}

} // namespace pairlume
