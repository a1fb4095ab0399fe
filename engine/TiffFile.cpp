// TIFF pictures through libtiff's RGBA interface, which knows the
// photometric kinds (grey, palette, RGB, separated, YCbCr, CIE Lab), the bit
// depths and the extra samples; its colours come multiplied by their
// opacity (over black), grey ones excepted. It reduces 16-bit grey to its
// high byte (other 16-bit samples are rounded). A picture is read a band of
// strips or tiles at a time, so beside the bitmap only one band's 32-bit
// copy is held (the whole picture's when it is one compressed strip).
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ExifOrientation.h"
#include "engine/PictureCodecs.h"
#include "platform/Exception.h"

namespace pairlume {

namespace {

struct TTiffSource {
    const std::uint8_t* Data;
    std::size_t Size;
    toff_t Pos;
};

extern "C" tmsize_t TiffRead(thandle_t Handle, void* Out, tmsize_t Length)
{
    auto* S = static_cast<TTiffSource*>(Handle);
    if (Length <= 0 || S->Pos >= S->Size)
        return 0;
    const std::size_t N = std::min<std::size_t>(std::size_t(Length), std::size_t(S->Size - S->Pos));
    std::memcpy(Out, S->Data + S->Pos, N);
    S->Pos += N;
    return tmsize_t(N);
}

extern "C" tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

extern "C" toff_t TiffSeek(thandle_t Handle, toff_t Offset, int Whence)
{
    auto* S = static_cast<TTiffSource*>(Handle);
    toff_t From = 0;
    if (Whence == SEEK_CUR)
        From = S->Pos;
    else if (Whence == SEEK_END)
        From = S->Size;
    // An offset that wraps lands past the end, where reads give nothing.
    S->Pos = From + Offset < From ? toff_t(-1) : From + Offset;
    return S->Pos;
}

extern "C" int TiffClose(thandle_t)
{
    return 0;
}

extern "C" toff_t TiffSize(thandle_t Handle)
{
    return static_cast<TTiffSource*>(Handle)->Size;
}

// The library's messages are English: none is shown or printed.
extern "C" int TiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TTiffClose {
    void operator()(TIFF* T) const { TIFFClose(T); }
};

struct TOptionsFree {
    void operator()(TIFFOpenOptions* O) const { TIFFOpenOptionsFree(O); }
};

[[noreturn]] void Broken()
{
    throw Exception(TMsg::TiffBroken);
}

// Ends the RGBA reading however the reading ends.
struct TRgbaImage {
    TIFFRGBAImage Image{};
    bool Begun = false;
    ~TRgbaImage()
    {
        if (Begun)
            TIFFRGBAImageEnd(&Image);
    }
};

} // namespace

void DecodeTiff(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Bitmap, TPictureMetadata* Metadata,
                std::int64_t MaxPixels)
{
    if (Size < 8 || !((Bytes[0] == 'I' && Bytes[1] == 'I') || (Bytes[0] == 'M' && Bytes[1] == 'M')))
        throw Exception(TMsg::TiffNotTiff);
    // Some messages of the library go to its process-wide handlers.
    static std::once_flag Quiet;
    std::call_once(Quiet, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    const std::unique_ptr<TIFFOpenOptions, TOptionsFree> Options(TIFFOpenOptionsAlloc());
    if (!Options)
        throw EOutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), TiffQuiet, nullptr);
    // No single block of the library's beyond what a strip of the largest
    // accepted picture needs: a lying tag count asks for no more.
    TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), tmsize_t(MaxPixels) * 8);
    TTiffSource Source{Bytes, Size, 0};
    // "m": read through the functions above, never by mapping.
    const std::unique_ptr<TIFF, TTiffClose> Tiff(TIFFClientOpenExt("picture", "rm", &Source, TiffRead, TiffWrite,
                                                                   TiffSeek, TiffClose, TiffSize, nullptr, nullptr,
                                                                   Options.get()));
    if (!Tiff)
        Broken();
    TIFF* T = Tiff.get();
    std::uint32_t W = 0, H = 0;
    if (!TIFFGetField(T, TIFFTAG_IMAGEWIDTH, &W) || !TIFFGetField(T, TIFFTAG_IMAGELENGTH, &H) || W == 0 || H == 0)
        Broken();
    CheckPictureSize(W, H, MaxPixels);
    char Why[1024] = {};
    if (!TIFFRGBAImageOK(T, Why))
        throw Exception(TMsg::TiffUnsupported);
    TRgbaImage Rgba;
    if (!TIFFRGBAImageBegin(&Rgba.Image, T, 1, Why))
        Broken();
    Rgba.Begun = true;
    // The rows as stored: the Orientation tag is applied below, all eight
    // of its values, as for a JPEG.
    Rgba.Image.req_orientation = Rgba.Image.orientation;
    std::uint32_t Unit = 0;
    if (TIFFIsTiled(T)) {
        if (!TIFFGetField(T, TIFFTAG_TILELENGTH, &Unit))
            Broken();
    } else if (!TIFFGetFieldDefaulted(T, TIFFTAG_ROWSPERSTRIP, &Unit)) {
        Broken();
    }
    Unit = std::clamp<std::uint32_t>(Unit, 1, H);
    // Whole strips or tiles at a time, at least 64 rows when they are small.
    const std::uint32_t Band = std::min<std::uint32_t>(H, (64 + Unit - 1) / Unit * Unit);
    std::vector<std::uint32_t> Raster(std::size_t(W) * Band);
    TBitmap Picture;
    Picture.Reshape(pf24bit, int(W), int(H));
    // libtiff multiplies colours by an opacity kept apart from them, except
    // for grey ones: those are put over black here.
    const bool GreyOverBlack = Rgba.Image.alpha == EXTRASAMPLE_UNASSALPHA &&
                               (Rgba.Image.photometric == PHOTOMETRIC_MINISBLACK ||
                                Rgba.Image.photometric == PHOTOMETRIC_MINISWHITE);
    for (std::uint32_t Top = 0; Top < H; Top += Band) {
        const std::uint32_t Rows = std::min(Band, H - Top);
        Rgba.Image.row_offset = int(Top);
        Rgba.Image.col_offset = 0;
        if (!TIFFRGBAImageGet(&Rgba.Image, Raster.data(), W, Rows))
            Broken();
        for (std::uint32_t Y = 0; Y < Rows; ++Y) {
            const std::uint32_t* In = Raster.data() + std::size_t(Y) * W;
            std::uint8_t* Out = Picture.ScanLine(int(Top + Y));
            for (std::uint32_t X = 0; X < W; ++X, ++In, Out += 3) {
                Out[0] = std::uint8_t(TIFFGetB(*In));
                Out[1] = std::uint8_t(TIFFGetG(*In));
                Out[2] = std::uint8_t(TIFFGetR(*In));
                if (GreyOverBlack) {
                    const unsigned A = TIFFGetA(*In);
                    for (int K = 0; K < 3; ++K)
                        Out[K] = std::uint8_t((Out[K] * A + 127) / 255);
                }
            }
        }
    }
    std::uint16_t Orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(T, TIFFTAG_ORIENTATION, &Orientation);
    ApplyExifOrientation(Picture, Orientation);
    TPictureMetadata Found;
    std::uint32_t ProfileSize = 0;
    void* Profile = nullptr;
    if (TIFFGetField(T, TIFFTAG_ICCPROFILE, &ProfileSize, &Profile) && Profile)
        Found.Icc.assign(static_cast<const char*>(Profile), ProfileSize);
    Bitmap.SwapPicture(Picture);
    if (Metadata)
        *Metadata = std::move(Found);
}

std::optional<TStatedPicture> StatedTiffPicture(const std::uint8_t* Bytes, std::size_t Size)
{
    if (Size < 8 || !((Bytes[0] == 'I' && Bytes[1] == 'I') || (Bytes[0] == 'M' && Bytes[1] == 'M')))
        return std::nullopt;
    const bool Little = Bytes[0] == 'I';
    const auto U16 = [&](std::size_t At) {
        return Little ? std::uint32_t(Bytes[At] | Bytes[At + 1] << 8) : std::uint32_t(Bytes[At] << 8 | Bytes[At + 1]);
    };
    const auto U32 = [&](std::size_t At) {
        return Little ? U16(At) | U16(At + 2) << 16 : U16(At) << 16 | U16(At + 2);
    };
    if (U16(2) != 42)
        return std::nullopt;
    // The first directory's width and length (SHORT or LONG values).
    const std::size_t Directory = U32(4);
    if (Directory > Size - 2)
        return std::nullopt;
    const std::size_t Entries = U16(Directory);
    TStatedPicture P;
    for (std::size_t I = 0; I < Entries; ++I) {
        const std::size_t At = Directory + 2 + 12 * I;
        if (At + 12 > Size)
            return std::nullopt;
        const std::uint32_t Tag = U16(At);
        if (Tag != 256 && Tag != 257)
            continue;
        const std::int64_t Value = U16(At + 2) == 3 ? U16(At + 8) : U32(At + 8);
        (Tag == 256 ? P.Width : P.Height) = Value;
    }
    if (P.Width <= 0 || P.Height <= 0)
        return std::nullopt;
    // libtiff's colours of a band of strips or tiles, four bytes a pixel:
    // the whole picture when it is one strip; and a strip's coded data.
    P.Extra = std::uint64_t(P.Width) * std::uint64_t(P.Height) * 4;
    return P;
}

} // namespace pairlume
